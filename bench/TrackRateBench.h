#pragma once

#include <opencv2/core.hpp>

#include <ostream>
#include <string>
#include <vector>

// odrel-track's frame rate against decoding the same file alone, on generated videos of the
// moving texture (300 frames, 30 per second) at 640 x 480, 1280 x 720 and 1920 x 1080, MJPG
// and H.264, the centre followed with a Record in every frame (--every-frame), in turns.
// Decoding alone is a process of its own too (the benchmark program with --decode-only=FILE:
// the same reader class and FFmpeg options, every frame taken and nothing else done), so that
// both sides pay the start of a process that loads the same libraries; the rows also give
// odrel-track's start alone (--help). A baseline program (another build of odrel-track), when
// given, runs in the same turns, so that a change is measured before and after in one run.
//
// And several videos at once under GNU parallel: 8 of them (640 x 480 H.264), each followed by
// its own odrel-track, with -j1, -j4 and -jN (N the cores this process may run on). With W1 the
// wall time of -j1, the ideal wall time of -jJ is the larger of W1 split into rounds of J jobs
// (W1 * ceil(8 / J) / 8: the jobs as fast as alone, J at a time) and the processor time of all
// its jobs (their sum, from the children's rusage) spread over the N cores. The ideal
// speed-up is W1 over the ideal wall; the share is the speed-up reached over the ideal one. On a
// shared machine the same is given with the cores the run had or found idle (its processor time
// plus the machine's idle time during it, over its wall) in place of all N.
class TrackRateBench {
public:
    // program: the odrel-track binary; decoder: the benchmark program, started with
    // --decode-only=FILE; directory: where the videos and CSV files are written; baseline:
    // another odrel-track to measure beside it, or empty.
    TrackRateBench(std::string program, std::string decoder, std::string directory,
                   std::string baseline);

    // Decoding alone: takes every frame of the file through VideoFileCapture.
    static void decodeOnly(const std::string& file);

    // The lines of a file: a run's CSV holds one for its heading and one a Record.
    static long linesOf(const std::string& file);

    void measure(std::ostream& out, int repetitions) const;
    void measureParallel(std::ostream& out, int repetitions) const;

private:
    struct Run {
        double wall = 0.0;
        double cpu = 0.0;
    };

    // Runs the command (its first word the program's path) and waits; its wall time and the
    // processor time of it and all its children.
    Run spawn(std::vector<std::string> arguments) const;
    // The command that follows the centre of the file with binary (an odrel-track).
    static std::vector<std::string> trackArguments(const std::string& binary,
                                                   const std::string& file, cv::Size size,
                                                   const std::string& csv);
    std::string writeVideo(cv::Size size, bool h264, int number) const;

    std::string program;
    std::string decoder;
    std::string directory;
    std::string baseline;
};
