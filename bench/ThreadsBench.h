#pragma once

#include <ostream>
#include <string>

// The frame path on several threads: one Tracking stage (No Filter) following 1, 8 and 32 points
// on 1920 x 1080 frames of a moving texture with one and with four library threads, wall and
// processor time per frame, the cases in turn, the best of three rounds each; then odrel-track
// with --threads 1 and with its default beside decoding alone (TrackBench::measureThreads).
// Prints its rows to out.
class ThreadsBench {
public:
    // program: the odrel-track binary; directory: where its video and CSV files are written.
    ThreadsBench(std::string program, std::string directory);

    void measure(std::ostream& out, int trackRepetitions) const;

private:
    void points(std::ostream& out) const;

    std::string program;
    std::string directory;
};
