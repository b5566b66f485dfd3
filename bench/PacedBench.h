#pragma once

#include <opencv2/core.hpp>

#include <ostream>
#include <string>

// The whole program playing a 640 x 480 MJPG video at its own pace (30 frames per second, 150
// frames), with the toolkit's lock installed as the program's entry point does, against the paced
// minimal loop: the same file decoded by the imaging library on the calling thread, each frame
// put through ReferenceLoop when its time comes (the thread sleeps until then) and drawn into a
// plain window with fl_draw_image. In turns in the same run. Per frame: the process's user and
// system CPU time (all threads), the interface thread's wake-ups (the rounds of its event loop,
// and its voluntary context switches: every time it blocked, on a timer, a lock or a write to
// the X server), the requests sent to the X server and the process's page faults. The program's
// event loop runs as the program's own does (Fl::wait without a short bound), so that the benchmark
// adds no wake-ups.
class PacedBench {
public:
    // Which side runs: both in turns, or one of them alone (to count its system calls with
    // strace -f -c over the whole run).
    enum class Side { both, program, loop };

    // view: the size the minimal loop prepares and draws its view at (the start window's view);
    // directory: where the video is written and the program runs.
    PacedBench(cv::Size view, std::string directory);

    // argc and argv go to the application (the toolkit's options). Each figure is the median of
    // the repetitions.
    void measure(std::ostream& out, int argc, char** argv, int repetitions, Side side) const;

    // "both", "program" or "loop"; std::invalid_argument for anything else.
    static Side sideOf(const std::string& name);

private:
    struct Run {
        long frames = 0;
        double userSeconds = 0.0;
        double systemSeconds = 0.0;
        double wallSeconds = 0.0;
        // The interface thread's rounds of its event loop (the minimal loop: its sleeps), and
        // every time it blocked.
        long rounds = 0;
        long wakeUps = 0;
        long requests = 0;
        // The process's minor page faults (memory touched for the first time).
        long faults = 0;
    };
    struct Usage;
    class LoopWindow;

    std::string writeVideo() const;
    static Run runMinimalLoop(const std::string& file, cv::Size view);

    cv::Size view;
    std::string directory;
};
