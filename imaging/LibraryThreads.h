#pragma once

#include <cstddef>
#include <string>

// How many threads the imaging library may use inside each of its calls, the calling thread
// included; they are all the threads the frame path computes on (the points of a Tracking
// stage are worked on side by side on them too). The frame path is a chain of short calls, and
// waking a pool of workers for each of them costs more than it saves: on a 15-core virtual
// machine the library's default of one worker per core made a 640 x 480 frame four times slower
// than one thread did, and a 1920 x 1080 frame four and a half times. A few threads pay where
// frames come back to back: in the whole program two made one point's frame about a sixth
// faster for a sixth more processor time, and four made eight points' frame 1.4 (1920 x 1080)
// to 2.4 (640 x 480) times as fast. At a video's own pace one point's frame is done in time on
// one thread, and a second one only cost a fifth more processor time.
class LibraryThreads {
public:
    // Name of the imaging library's own setting of its thread count.
    static constexpr const char* variable = "OPENCV_FOR_THREADS_NUM";
    // GNU parallel sets these in every job it starts.
    static constexpr const char* parallelVariables[] = {"PARALLEL_SEQ", "PARALLEL_JOBSLOT"};
    // The most threads a program's default takes for several points: beyond them the
    // workers' waking costs more than the points they share.
    static constexpr int desktopThreads = 4;
    // The most threads the default takes for one point (or none) when frames come back to
    // back: it has nothing to share, and only the library's own calls gain from a second one.
    static constexpr int onePointThreads = 2;
    // The most threads a command line may ask for.
    static constexpr int maxThreads = 1024;

    // A command line's value of --threads: digits alone, read whole, 1 to maxThreads. False,
    // threads unchanged, for anything else.
    static bool readCount(const std::string& value, int& threads);
    // What both programs say of a value readCount refuses:
    // "--threads "<value>" is not a number of threads from 1 to <maxThreads>".
    static std::string countError(const std::string& value);

    // Bounds the library to threads in all (1 to maxThreads; no more than the cores the
    // program may run on are started), or, for 0, to defaultThreads(points, false).
    static void configure(int threads, std::size_t points);
    // The bound of a program that is not told one, following points: the library's default
    // when the environment sets its variable (0); one thread in a job of GNU parallel, so that
    // its jobs share the cores; otherwise for one point or none one thread when paced (frames
    // at their source's own pace) and onePointThreads when not, and desktopThreads for
    // several, each at most the cores the program may run on.
    static int defaultThreads(std::size_t points, bool paced);

    // The window's set-up, called by main before the first frame: threads (1 to maxThreads)
    // bounds the library for good; 0 lets follow() choose defaultThreads() as the points and
    // the pace change, or, when the environment sets the library's variable, leaves the
    // library's default (the library reads it once, when the program starts). Until it is
    // called, follow() changes nothing.
    static void configureWindow(int threads);
    // Applies the window's default for the points followed now and the pace; the library is
    // told only when the choice changes, so that it may be called for every frame. Called on
    // the thread that runs the frame path, between frames.
    static void follow(std::size_t points, bool paced);
};
