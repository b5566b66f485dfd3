#pragma once

#include <ostream>
#include <string>

// odrel-track frame after frame (--threads 1) against pipelined (--threads 2: a worker decodes
// and prepares the next frame while the main thread tracks), against decoding the same file
// alone, on generated videos of the moving texture (300 frames, 30 per second) at 1280 x 720 and
// 1920 x 1080, H.264 and MJPG, the centre followed with a Record in every frame, with the
// default filters (Threshold, Erode) and with the costly Low-Pass. Every side is a process of its
// own (decoding alone: the benchmark program with --decode-only=FILE), run in turns, so that a
// busy spell of a shared machine slows them alike; each row gives the medians of the runs' frames
// per second and processor milliseconds per frame, all threads.
class PipelineBench {
public:
    // program: the odrel-track binary; decoder: the benchmark program, started with
    // --decode-only=FILE; directory: where the videos, the project and the CSV files go.
    PipelineBench(std::string program, std::string decoder, std::string directory);

    void measure(std::ostream& out, int repetitions) const;

private:
    std::string program;
    std::string decoder;
    std::string directory;
};
