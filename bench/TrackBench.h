#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

#include <ostream>
#include <string>
#include <vector>

// odrel-track, the program itself, against decoding the same file alone (VideoFileCapture,
// every frame taken, in this process), in turns in one run: generated videos of the moving
// texture at 640 x 480 and 1920 x 1080, 30 frames per second, MJPG, the centre followed with a
// Record in every frame (--every-frame). Wall time and the processor time of all threads
// (odrel-track's from its exit status, decoding's from this process), each with FFmpeg's
// decoder threads as the imaging library sets them (one per core) and with one thread
// (OPENCV_FFMPEG_CAPTURE_OPTIONS "threads;1"). The program's start alone (odrel-track --help:
// loading its libraries) is measured beside it, as it is part of every video's time.
class TrackBench {
public:
    // program: the odrel-track binary; directory: where the videos and CSV files are written.
    TrackBench(std::string program, std::string directory);

    void measure(BenchReport& report, int repetitions) const;
    // The 1920 x 1080 video followed by odrel-track at one point and at 32, each with
    // --threads 1 and with its default bound, beside decoding it alone, in turns; prints a row
    // of each to out.
    void measureThreads(std::ostream& out, int repetitions) const;

private:
    struct Run {
        double wall = 0.0;
        double cpu = 0.0;
        long frames = 0;
    };

    Run decodeAlone(const std::string& file) const;
    // extra: more arguments for the program.
    Run track(const std::string& file, cv::Size size,
              const std::vector<std::string>& extra = {}) const;
    // Runs the program with the arguments; its wall and processor time.
    Run spawn(std::vector<std::string> arguments) const;
    std::string writeVideo(cv::Size size) const;

    std::string program;
    std::string directory;
};
