/*
 * Times point tracking inside this process and then hands the whole program to TrackBench. The
 * in-process part builds a fresh Tracking for each pair of point count and thread count, feeds it
 * frames copied from a shared FrameRing, and keeps the lowest wall and processor time of three
 * rounds. OpenCV's thread count is a setting of the whole process, so each case sets it before it
 * builds its stage, and it is reset once all cases are done.
 */
#include "bench/ThreadsBench.h"

#include "bench/FrameRing.h"
#include "bench/TrackBench.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "process/tracking/Tracking.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

// User plus system time of all threads of the process, so over a span with several busy threads it
// can exceed the wall time.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// The start values lie far above a real cost, so the first std::min replaces them. The two fields
// are minimised separately and may come from different rounds.
struct Cost {
    double wall = 1e30;
    double cpu = 1e30;
};

} // namespace

ThreadsBench::ThreadsBench(std::string program, std::string directory)
    : program(std::move(program)), directory(std::move(directory)) {}

void ThreadsBench::measure(std::ostream& out, int trackRepetitions) const {
    points(out);
    if (trackRepetitions > 0)
        TrackBench(program, directory).measureThreads(out, trackRepetitions);
}

void ThreadsBench::points(std::ostream& out) const {
    const cv::Size size(1920, 1080);
    const FrameRing& ring = FrameRing::of(size);
    const int frames = 200;
    // Milliseconds per frame, wall and processor, for the points on a grid over the frame's
    // middle (four by four, 200 px apart, the next sixteen 20 px below).
    const auto perFrame = [&](int count, int threads) {
        cv::setNumThreads(threads);
        Tracking tracking;
        // The cast to a reference throws std::bad_cast if the next stage is not a Preparation.
        Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
        for (int slot = 0; slot < Preparation::slots; ++slot)
            preparation.selectFilter(slot, "No Filter");
        // The clone gives the image pixels of its own, so the copies below cannot write into the
        // ring's frame 0.
        Image image(ring.at(0).clone());
        tracking.process(image);
        for (int i = 0; i < count; ++i) {
            // For example, i = 21 gives x = 560 + 200 * 1 = 760 and y = 240 + 200 * 1 + 20 * 1 =
            // 460, 20 px below point 5.
            const Point2D p(560 + 200 * (i % 4), 240 + 200 * (i / 4 % 4) + 20 * (i / 16));
            if (i == 0)
                tracking.setPoint(p);
            else
                tracking.addPoint(p);
        }
        // A few frames for the work areas to take their sizes.
        for (int k = 1; k <= 5; ++k) {
            ring.at(k).copyTo(image.get());
            tracking.process(image);
        }
        const double cpu = processorSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Copying the frame is inside the timed span, so both figures include it.
        for (int k = 6; k < 6 + frames; ++k) {
            ring.at(k).copyTo(image.get());
            tracking.process(image);
        }
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        std::vector<FollowedPoint> followed;
        tracking.getPoints(followed);
        for (const FollowedPoint& p : followed)
            if (p.lost)
                std::fprintf(stderr, "ThreadsBench: %s lost with %d points\n", p.name().c_str(),
                             count);
        // The wall span is already in milliseconds, the processor time in seconds: 0.5 s over 200
        // frames gives 2.5 ms.
        return Cost{spent.count() / frames, (processorSeconds() - cpu) * 1e3 / frames};
    };
    const int counts[] = {1, 8, 32};
    const int threadCounts[] = {1, 4};
    // Indexed by the positions in counts and threadCounts, so its sizes must follow theirs.
    Cost best[3][2];
    for (int round = 0; round < 3; ++round)
        for (std::size_t c = 0; c < std::size(counts); ++c)
            for (std::size_t t = 0; t < std::size(threadCounts); ++t) {
                const Cost cost = perFrame(counts[c], threadCounts[t]);
                best[c][t].wall = std::min(best[c][t].wall, cost.wall);
                best[c][t].cpu = std::min(best[c][t].cpu, cost.cpu);
            }
    // A negative number brings back OpenCV's default; otherwise the last case's 4 threads would
    // stay set for later work.
    cv::setNumThreads(-1);
    out << "\nPoints on several threads, 1920x1080, No Filter, ms per frame (best of 3)\n"
           "  points   wall 1 thread  wall 4 threads  cpu 1 thread  cpu 4 threads  speed-up\n";
    char line[200];
    for (std::size_t c = 0; c < std::size(counts); ++c) {
        std::snprintf(line, sizeof line, "  %6d   %13.3f  %14.3f  %12.3f  %13.3f  %8.2f\n",
                      counts[c], best[c][0].wall, best[c][1].wall, best[c][0].cpu, best[c][1].cpu,
                      best[c][0].wall / best[c][1].wall);
        out << line;
    }
    // Both figures are with 4 threads. The target is only printed and not enforced.
    std::snprintf(line, sizeof line,
                  "  32 points with 4 threads: %.2f x one point's wall time with 4 threads "
                  "(target <= 2)\n",
                  best[2][1].wall / best[0][1].wall);
    out << line;
}
