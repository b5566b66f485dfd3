/*
 * Times the same frame loop with and without a window that shows a growing series. The measure
 * method fills the series once and shares it and one host between all runs; runFrames cuts the
 * series back to its starting length, appends one Record per frame and, if asked, lets a window of
 * its own take the series at intervals. Afterwards a further window is redrawn repeatedly with the
 * series at its starting length. The medians of all these figures go into the report as one row.
 */
#include "bench/RecordsWindowBench.h"

#include "bench/BenchHost.h"
#include "bench/FrameRing.h"
#include "geometry/Point2D.h"
#include "process/records/Record.h"
#include "process/records/RecordsCsv.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsWindow.h"

#include <FL/Fl.H>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const cv::Size frameSize(640, 480);
// The program's look at the Records: Application::recordsPerSecond.
constexpr double lookInterval = 0.1;
constexpr int redraws = 20;

// Works on its own copy, so the caller's order is kept. With an even count it takes the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const boost::posix_time::ptime start(boost::gregorian::date(2026, 12, 21));

// Record k of the series: one a frame of a 25 fps video, on a swing.
Record recordAt(long k) {
    // Position and time stamp follow from k alone: k = 25 gives t = 1 and a stamp 1000 ms after
    // start. A series can therefore be cut at any length and continued without a gap.
    const double t = k * 0.04;
    return Record(Point2D(320 + 150 * std::sin(t), 240 + 60 * std::cos(0.7 * t)),
                  start + boost::posix_time::milliseconds(40 * k));
}

// Lets the toolkit map and draw what was shown.
void settle() {
    // The events are handled for a fixed 0.3 s, since nothing here tells when the window has
    // finished appearing.
    const Clock::time_point begin = Clock::now();
    while (secondsSince(begin) < 0.3)
        Fl::wait(0.01);
}

struct Run {
    double msPerFrame = 0.0;
    int looks = 0;
    double lookMs = 0.0; // mean
    double openingMs = 0.0;
};

// The window lives only inside this call, so a closed run has none at all. frames must be above 0,
// as the total is divided by it.
Run runFrames(BenchHost& host, RecordsCsv::Series& series, long records, int frames,
              bool windowOpen) {
    const FrameRing& ring = FrameRing::of(frameSize);
    // Drops the Records that the run before appended, so that each run starts with the same
    // length.
    series.resize(static_cast<std::size_t>(records));
    Run run;
    std::unique_ptr<RecordsWindow> window;
    if (windowOpen) {
        window = std::make_unique<RecordsWindow>(
            [&host]() -> const LengthScale& { return host.getScale(); });
        window->show();
        settle();
        // The clock starts after show and settle, so the opening figure holds the taking of the
        // whole series and the drawing it causes, not the mapping of the window.
        const Clock::time_point opening = Clock::now();
        window->setRecords({}, series);
        Fl::flush();
        run.openingMs = secondsSince(opening) * 1e3;
    }
    double lookSeconds = 0.0;
    const Clock::time_point begin = Clock::now();
    Clock::time_point lastLook = begin;
    for (int t = 0; t < frames; ++t) {
        host.showFrame(ring.at(t));
        host.processImage();
        series.push_back(recordAt(static_cast<long>(series.size())));
        // A closed run leaves here on every frame. An open one goes on once 0.1 s have passed
        // since the end of the last look, so a slow look pushes the next one back instead of
        // making them follow each other directly.
        if (!window ||
            std::chrono::duration<double>(Clock::now() - lastLook).count() < lookInterval)
            continue;
        const Clock::time_point look = Clock::now();
        window->setRecords({}, series);
        // Draws at once what setRecords marked as changed; otherwise the drawing would wait for
        // the event loop, which this loop never enters, and would be missing from the figures.
        Fl::flush();
        lookSeconds += secondsSince(look);
        lastLook = Clock::now();
        ++run.looks;
    }
    // The looks are inside this time, so the difference between open and closed runs is what the
    // window costs per frame.
    run.msPerFrame = secondsSince(begin) * 1e3 / frames;
    run.lookMs = run.looks ? lookSeconds * 1e3 / run.looks : 0.0;
    return run;
}

} // namespace

RecordsWindowBench::RecordsWindowBench(cv::Size viewSize) : view(viewSize) {}

void RecordsWindowBench::measure(BenchReport& report, long records, int frames,
                                 int repetitions) const {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    BenchHost host(view);
    host.getOutput().setScaleDrawn(true);
    host.showFrame(FrameRing::of(frameSize).at(0));
    host.processImage();
    host.setPoint(Point2D(frameSize.width / 2.0, frameSize.height / 2.0));

    RecordsCsv::Series series;
    // Room for the Records of one run's frames as well, so that no append in the timed loop has to
    // move the whole series.
    series.reserve(static_cast<std::size_t>(records) + frames);
    for (long k = 0; k < records; ++k)
        series.push_back(recordAt(k));

    std::vector<double> closed, open, looks, lookMs, opening;
    for (int repetition = 0; repetition < repetitions; ++repetition)
        // Which runs first alternates, so that neither always meets a warmer or a busier machine.
        for (int turn = 0; turn < 2; ++turn) {
            // Repetition 0 runs open then closed, repetition 1 closed then open, and so on.
            const bool windowOpen = (turn == 0) == (repetition % 2 == 0);
            const Run run = runFrames(host, series, records, frames, windowOpen);
            if (!windowOpen) {
                closed.push_back(run.msPerFrame);
                continue;
            }
            open.push_back(run.msPerFrame);
            // Looks over the length of the run in seconds: 30 looks in 300 frames of 10 ms are 30
            // * 1000 / 3000 = 10 per second.
            looks.push_back(run.looks * 1e3 / (run.msPerFrame * frames));
            lookMs.push_back(run.lookMs);
            opening.push_back(run.openingMs);
        }

    // A redraw of the whole window, and of the plot alone, with the whole series.
    series.resize(static_cast<std::size_t>(records));
    // The window keeps a reference to host through this function, so host has to outlive it; being
    // declared earlier, it does.
    RecordsWindow window([&host]() -> const LengthScale& { return host.getScale(); });
    window.show();
    settle();
    window.setRecords({}, series);
    Fl::flush();
    std::vector<double> windowMs, plotMs;
    for (int k = 0; k < redraws; ++k) {
        Clock::time_point begin = Clock::now();
        // Only marks the window as needing a drawing; the flush does the work, so both belong
        // between the clock readings.
        window.redraw();
        Fl::flush();
        windowMs.push_back(secondsSince(begin) * 1e3);
        begin = Clock::now();
        window.getPlot().redraw();
        Fl::flush();
        plotMs.push_back(secondsSince(begin) * 1e3);
    }
    window.hide();
    Fl::flush();

    BenchReport::RecordsWindowCost cost;
    cost.records = records;
    cost.frames = frames;
    cost.closedMs = median(closed);
    cost.openMs = median(open);
    cost.looksPerSecond = median(looks);
    cost.lookMs = median(lookMs);
    cost.openingMs = median(opening);
    cost.windowRedrawMs = median(windowMs);
    cost.plotRedrawMs = median(plotMs);
    report.recordsWindow.push_back(cost);
}
