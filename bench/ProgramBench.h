#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

#include <string>

class Application;
class KeptReport;

// The whole program playing real video files: the application object with its main window
// shown (a display is needed; scripts/bench gives one through Xvfb), its reader decoding ahead,
// its frame path, its redraws and its message log, one point followed from the centre of the
// first frame with the default project. Beside it, in turns in the same run, the minimal loop:
// the same file decoded by the imaging library on the calling thread and every frame put
// through ReferenceLoop (the library's own calls of the default chain). Each row gives the CPU
// time of the whole process per frame (all its threads), the wall time per frame and the frame
// rate. Videos: the moving texture written at 640 x 480 and 1920 x 1080, 30 frames per second,
// in MJPG and H.264; the 1920 x 1080 MJPG video is also played at its own pace.
class ProgramBench {
public:
    // view: the size the minimal loop prepares its view for (the start window's view);
    // directory: where the videos are written and the program runs (its default project
    // "Odrel.xml" is looked for there and not found); points: how many points the program
    // follows (the first at the centre, the others on a grid around it; the minimal loop
    // follows one).
    ProgramBench(cv::Size view, std::string directory, int points = 1);

    // argc and argv go to the application (the toolkit's options). Repetitions of the program
    // and of the minimal loop alternate; each figure is their median.
    void measure(BenchReport& report, int argc, char** argv, int repetitions) const;

private:
    struct Run {
        long frames = 0;
        double cpuSeconds = 0.0;
        double wallSeconds = 0.0;
    };

    // Ends with an error if the program reported one to kept meanwhile.
    Run playProgram(Application& application, const KeptReport& kept, const std::string& file,
                    bool paced) const;
    Run runMinimalLoop(const std::string& file) const;
    std::string writeVideo(cv::Size size, bool h264) const;

    cv::Size view;
    std::string directory;
    int points;
};
