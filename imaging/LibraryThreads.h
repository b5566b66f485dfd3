#pragma once

// How many threads the imaging library may use inside each of its calls. The frame path is a
// chain of short calls, and waking a pool of workers for each of them costs more than it saves:
// on a 15-core virtual machine the library's default of one worker per core made a 640 x 480
// frame four times slower than one thread did, and a 1920 x 1080 frame four and a half times.
class LibraryThreads {
public:
    // Name of the imaging library's own setting of its thread count.
    static constexpr const char* variable = "OPENCV_FOR_THREADS_NUM";

    // One thread, unless the environment sets the library's variable: then the library's
    // default, which follows it (the library reads it once, when the program starts). Called
    // once by main, before the first frame.
    static void configure();
};
