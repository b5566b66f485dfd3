/*
 * Times the steps of a frame's way to the screen, each under one and then four library threads,
 * and prints a table. Each step is a function of the frame number; perFrame repeats it and keeps
 * the lowest figures, and measure collects them as rows. The filter steps share one work picture
 * and the view steps one target, so the rows are measured in a set order. The whole chain gets a
 * new host for each thread count.
 */
#include "bench/ShownFrameBench.h"

#include "bench/BenchHost.h"
#include "bench/FrameRing.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/filters/Erode.h"
#include "process/filters/Preparation.h"
#include "process/filters/Threshold.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

// Reads a processor time clock in seconds; only differences between two readings are used.
double clockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Starts far above any real figure, so that the first round replaces each value.
struct Cost {
    double wall = 1e30;
    double cpu = 1e30;
    double workers = 1e30;
};

// Milliseconds per frame of step over frames frames (after a warm-up), the best of each figure
// over rounds rounds. The processor time is taken over the whole loop, so that the workers'
// waiting after a step counts too.
Cost perFrame(int frames, const std::function<void(long)>& step) {
    // Lets buffers be allocated and threads started before the clocks run.
    for (long t = 0; t < 20; ++t)
        step(t);
    Cost best;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const double process = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double thread = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (long t = 0; t < frames; ++t)
            step(t);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double all = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        const double own = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - thread;
        // Each minimum is taken by itself, so the three figures may come from different rounds and
        // workers need not be cpu minus the calling thread's share.
        best.wall = std::min(best.wall, wall * 1e3 / frames);
        best.cpu = std::min(best.cpu, all * 1e3 / frames);
        // Process time less the calling thread's time: 9 ms in all with 6 ms on this thread leaves
        // 3 ms for the others.
        best.workers = std::min(best.workers, (all - own) * 1e3 / frames);
    }
    return best;
}

} // namespace

void ShownFrameBench::measure(std::ostream& out) const {
    const cv::Size size(1920, 1080);
    const cv::Size view(640, 456);
    const FrameRing& ring = FrameRing::of(size);
    const int frames = 200;
    const int threadCounts[] = {1, 4};

    struct Row {
        const char* step;
        std::vector<Cost> costs;
    };
    std::vector<Row> rows;
    // The thread count is set before the warm-up, so that the change itself is not timed. costs[0]
    // belongs to one thread and costs[1] to four, which the printing below relies on.
    const auto add = [&](const char* name, const std::function<void(long)>& step) {
        Row row{name, {}};
        for (int threads : threadCounts) {
            cv::setNumThreads(threads);
            row.costs.push_back(perFrame(frames, step));
        }
        rows.push_back(row);
    };

    Image work;
    // The filters work in place, so each filter step first renews the picture; otherwise it would
    // filter its own last result. The cost of a filter alone is its row less the copy row.
    const auto copy = [&](long t) { work.copyFrom(Image(ring.at(t))); };
    add("copy", copy);
    Threshold threshold(48.0, cv::THRESH_TOZERO);
    add("threshold", [&](long t) {
        copy(t);
        threshold.apply(work);
    });
    Erode erode;
    add("erode", [&](long t) {
        copy(t);
        erode.apply(work);
    });
    // The preparation's default filters one after the other, each with its own split (Erode's
    // bands and their copy back, the library's own threads in Threshold), beside the stage.
    add("thr.+erode", [&](long t) {
        copy(t);
        threshold.apply(work);
        erode.apply(work);
    });
    Preparation preparation;
    add("preparation", [&](long t) {
        copy(t);
        preparation.process(work);
    });
    Image buffer;
    buffer.reserve(view.width, view.height, 3, 0);
    // A header on the buffer's memory. The resize writes into that memory as long as size and type
    // match, so no allocation falls into the timed loop.
    cv::Mat target = buffer.view();
    cv::Mat screen;
    add("resize",
        [&](long t) { cv::resize(ring.at(t), target, target.size(), 0.0, 0.0, cv::INTER_LINEAR); });
    // Converts the picture that the resize row left in target, so this row has to come after it.
    add("fill", [&](long) { cv::cvtColor(target, screen, cv::COLOR_BGR2BGRA); });
    {
        Row row{"whole chain", {}};
        for (int threads : threadCounts) {
            cv::setNumThreads(threads);
            // A new host for each thread count, so that the second measurement does not go on from
            // the state the first one left.
            BenchHost host(view);
            host.getOutput().setScaleDrawn(true);
            host.showFrame(ring.at(0));
            host.processImage();
            // The point is set once a first frame has been processed, at the centre of the
            // picture: (960, 540).
            host.setPoint(Point2D(size.width / 2.0, size.height / 2.0));
            row.costs.push_back(perFrame(frames, [&](long t) {
                // Frame 0 went through above, so the steps begin with frame 1.
                host.showFrame(ring.at(t + 1));
                host.processImage();
            }));
        }
        rows.push_back(row);
    }
    // The thread count holds for the whole process; what runs after this gets one thread again.
    cv::setNumThreads(1);

    out << "\nThe shown frame at 1920x1080 (view 640x456), " << frames
        << " frames, best of 3; copy included in the filter rows\n"
        << "  step           1 thread: wall ms  cpu ms  workers   4 threads: wall ms  cpu ms  "
           "workers   cpu ratio\n";
    for (const Row& row : rows) {
        char line[200];
        // The last column is the processor time with four threads over that with one: 6 ms against
        // 5 ms gives 1.20, the extra work spent on sharing the step out.
        std::snprintf(line, sizeof line,
                      "  %-12s  %18.3f %7.3f %8.3f  %19.3f %7.3f %8.3f  %10.2f\n", row.step,
                      row.costs[0].wall, row.costs[0].cpu, row.costs[0].workers, row.costs[1].wall,
                      row.costs[1].cpu, row.costs[1].workers, row.costs[1].cpu / row.costs[0].cpu);
        out << line;
    }
}
