#pragma once

// How many threads the imaging library may use inside each of its calls, the calling thread
// included; they are all the threads the frame path computes on (the points of a Tracking
// stage are worked on side by side on them too). The frame path is a chain of short calls, and
// waking a pool of workers for each of them costs more than it saves: on a 15-core virtual
// machine the library's default of one worker per core made a 640 x 480 frame four times slower
// than one thread did, and a 1920 x 1080 frame four and a half times.
class LibraryThreads {
public:
    // Name of the imaging library's own setting of its thread count.
    static constexpr const char* variable = "OPENCV_FOR_THREADS_NUM";
    // GNU parallel sets these in every job it starts.
    static constexpr const char* parallelVariables[] = {"PARALLEL_SEQ", "PARALLEL_JOBSLOT"};
    // The most threads a program's default takes for one video on a desktop: beyond them the
    // workers' waking costs more than the points they share.
    static constexpr int desktopThreads = 4;
    // The most threads a command line may ask for.
    static constexpr int maxThreads = 1024;

    // The window's set-up: one thread, unless the environment sets the library's variable:
    // then the library's default, which follows it (the library reads it once, when the program
    // starts). Called once by main, before the first frame.
    static void configure();
    // Bounds the library to threads in all (1 to maxThreads; no more than the cores the
    // program may run on are started), or, for 0, to defaultThreads().
    static void configure(int threads);
    // The bound of a program that is not told one: the library's default when the environment
    // sets its variable (0); one thread in a job of GNU parallel, so that its jobs share the
    // cores; otherwise desktopThreads, at most the cores the program may run on.
    static int defaultThreads();
};
