// The benchmark program of the frame path. It measures, in one run:
// - the cost of one frame through the whole chain and the view's preparation for drawing,
//   beside the same imaging-library calls in a plain loop (ReferenceLoop), at two frame sizes,
//   with one thread and with the library's default threads;
// - how that cost scales with the cluster window and with the frame size;
// - the heap allocations per frame in the steady state;
// - the accuracy of the followed point on sequences with known motion, beside the library's
//   single-point tracker;
// - the analysis of whole videos as fast as possible, beside decoding them alone;
// - the frame path with the Records window open on a series of 100,000 Records, beside it
//   closed, and the window's redraws (with a display only);
// - the journal of the Records at a Record every frame;
// - odrel-track frame after frame against pipelined, beside decoding alone;
// and prints one table of the figures and writes them as JSON (--json=PATH).
//
// The allocation counter replaces malloc for the whole program; it is included first, so that
// its declarations of the C library's functions come before any other header's.
#include "AllocationCounter.h"

#include "bench/AccuracyBench.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/DefaultTracker.h"
#include "bench/DerivativesBench.h"
#include "bench/FrameRing.h"
#include "bench/JournalBench.h"
#include "bench/KeyFrameBench.h"
#include "bench/PacedBench.h"
#include "bench/PipelineBench.h"
#include "bench/PlaybackBench.h"
#include "bench/PointsBench.h"
#include "bench/ProgramBench.h"
#include "bench/QuietOutput.h"
#include "bench/RecordsWindowBench.h"
#include "bench/ReferenceLoop.h"
#include "bench/RunCollector.h"
#include "bench/ShownFrameBench.h"
#include "bench/ThreadsBench.h"
#include "bench/TrackBench.h"
#include "bench/TrackRateBench.h"
#include "bench/WorldBench.h"
#include "geometry/Point2D.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"
#include "process/tracking/Tracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/version.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

// The view of the application's main window at its start size: 640 x 480 less the menu bar.
const cv::Size viewSize(640, 456);
const cv::Size frameSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
const cv::Size mainSizes[] = {{640, 480}, {1920, 1080}};
const int clusterWindows[] = {10, 20, 40, 50};
constexpr int defaultClusterWindow = 20;
// The tracker's default termination epsilon, and a finer one, which follows slow steady
// motion more closely.
constexpr double defaultEpsilon = DefaultTracker::epsilon;
constexpr double fineEpsilon = DefaultTracker::fineEpsilon;

// One timed configuration; threads 0 is the library's default.
struct FrameCase {
    cv::Size size;
    int threads = 1;
    int clusterWindow = defaultClusterWindow;
    double epsilon = defaultEpsilon;
    bool keyFrame = true;
    // The tracker's pictures on a crop around the cluster (the default) or the whole frame.
    bool cropped = true;
};

std::string caseName(const FrameCase& c) {
    char epsilon[32] = "";
    if (c.epsilon != defaultEpsilon)
        std::snprintf(epsilon, sizeof epsilon, "/epsilon:%g", c.epsilon);
    return "frame/" + std::to_string(c.size.width) + "x" + std::to_string(c.size.height) +
           "/threads:" + (c.threads == 0 ? std::string("default") : std::to_string(c.threads)) +
           "/cluster:" + std::to_string(c.clusterWindow) + epsilon +
           (c.keyFrame ? "" : "/frame-to-frame") + (c.cropped ? "" : "/whole-frame");
}

// The processor time of all the program's threads: with several library threads, the workers'
// time counts beside the calling thread's.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void useThreads(int threads) {
    // A negative count restores the library's default.
    cv::setNumThreads(threads == 0 ? -1 : threads);
}

cv::Point2f centreOf(cv::Size size) {
    return cv::Point2f(size.width / 2.0f, size.height / 2.0f);
}

// A host following the centre of the first frame with the default chain, the scale bar on and
// the given cluster window and termination epsilon.
void startFollowing(BenchHost& host, const cv::Mat& frame, int clusterWindow,
                    double epsilon = defaultEpsilon, bool keyFrame = true) {
    host.getOutput().setScaleDrawn(true);
    host.getTracking().setKeyFrameRefined(keyFrame);
    host.getTracking().setClusterWinSize(clusterWindow);
    host.getTracking().getTracker().getTermCriteria().setEpsilon(epsilon);
    host.showFrame(frame);
    host.processImage();
    const cv::Point2f centre = centreOf(frame.size());
    host.setPoint(Point2D(centre.x, centre.y));
}

// One frame through the whole path and one through the reference loop, in turns on the same
// frames: a busy machine slows both alike, so their ratio holds even when the times do not.
// Which of the two runs first alternates, so that neither always finds the frame in the cache.
// The iteration time is the chain's; the reference's mean is the counter "referenceMs".
void frameCost(benchmark::State& state, FrameCase c) {
    useThreads(c.threads);
    const FrameRing& ring = FrameRing::of(c.size);
    BenchHost host(viewSize);
    host.getTracking().getTracker().setCropped(c.cropped);
    startFollowing(host, ring.at(0), c.clusterWindow, c.epsilon, c.keyFrame);
    ReferenceLoop loop(viewSize, c.epsilon);
    loop.seed(centreOf(c.size), c.clusterWindow);
    loop.process(ring.at(0));
    using Clock = std::chrono::steady_clock;
    double referenceSeconds = 0.0;
    double cpuSeconds = 0.0;
    long t = 1;
    for (auto _ : state) {
        const cv::Mat& frame = ring.at(t);
        const bool chainFirst = t % 2 == 0;
        double chainSeconds = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == chainFirst) {
                const double cpuStart = processCpuSeconds();
                host.showFrame(frame);
                host.processImage();
                chainSeconds = std::chrono::duration<double>(Clock::now() - start).count();
                cpuSeconds += processCpuSeconds() - cpuStart;
            } else {
                loop.process(frame);
                referenceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        state.SetIterationTime(chainSeconds);
        ++t;
    }
    state.counters["referenceMs"] =
        benchmark::Counter(referenceSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpuMs"] =
        benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["points"] = loop.getPointCount();
    state.counters["records"] =
        static_cast<double>(host.getOutput().getRecording().getCurrentSeries().size());
}

void registerCase(const FrameCase& c, std::map<std::string, FrameCase>& registered,
                  int repetitions) {
    const std::string name = caseName(c);
    if (registered.count(name))
        return;
    registered[name] = c;
    benchmark::RegisterBenchmark(name.c_str(), frameCost, c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

BenchReport::Cost costOf(const RunCollector& collector, const FrameCase& c) {
    BenchReport::Cost cost;
    cost.size = c.size;
    cost.threads = c.threads;
    cost.clusterWindow = c.clusterWindow;
    cost.epsilon = c.epsilon;
    cost.keyFrame = c.keyFrame;
    cost.cropped = c.cropped;
    const RunCollector::Figure& figure = collector.get(caseName(c));
    cost.chainMs = figure.ms;
    cost.referenceMs = figure.counter("referenceMs");
    cost.cpuMs = figure.counter("cpuMs");
    cost.points = static_cast<int>(figure.counter("points"));
    cost.records = figure.counter("records");
    return cost;
}

// Allocations of every frame over `frames` frames after a warm-up, with one thread.
template <class Work>
BenchReport::Allocations countAllocations(const char* path, cv::Size size, int frames,
                                          Work&& work) {
    constexpr int warmUp = 50;
    for (int t = 1; t <= warmUp; ++t)
        work(t);
    std::vector<long> counts(frames);
    for (int i = 0; i < frames; ++i) {
        AllocationCount count;
        work(warmUp + 1 + i);
        counts[i] = count.value();
    }
    BenchReport::Allocations row;
    row.path = path;
    row.size = size;
    row.frames = frames;
    const int hundred = std::min(100, frames);
    long total = 0;
    long first = 0;
    long last = 0;
    for (int i = 0; i < frames; ++i) {
        total += counts[i];
        row.most = std::max(row.most, counts[i]);
        if (i < hundred)
            first += counts[i];
        if (i >= frames - hundred)
            last += counts[i];
    }
    row.perFrame = static_cast<double>(total) / frames;
    row.firstHundred = static_cast<double>(first) / hundred;
    row.lastHundred = static_cast<double>(last) / hundred;
    return row;
}

void measureAllocations(BenchReport& report, int frames) {
    useThreads(1);
    for (cv::Size size : mainSizes) {
        const FrameRing& ring = FrameRing::of(size);
        {
            BenchHost host(viewSize);
            startFollowing(host, ring.at(0), defaultClusterWindow);
            report.allocations.push_back(countAllocations("chain", size, frames, [&](long t) {
                host.showFrame(ring.at(t));
                host.processImage();
            }));
        }
        ReferenceLoop loop(viewSize);
        loop.seed(centreOf(size), defaultClusterWindow);
        loop.process(ring.at(0));
        report.allocations.push_back(
            countAllocations("reference", size, frames, [&](long t) { loop.process(ring.at(t)); }));
    }
}

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown processor";
}

// Reads and removes "--name=value" from the arguments, or gives fallback.
std::string takeOption(int& argc, char** argv, const char* name, const std::string& fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            const std::string value = argv[i] + prefix.size();
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    return fallback;
}

// The same for a count of 0 or more.
int takeCount(int& argc, char** argv, const char* name, int fallback) {
    const std::string text = takeOption(argc, argv, name, std::to_string(fallback));
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (used != text.size() || value < 0)
        throw std::invalid_argument(std::string("--") + name + " needs a count, not \"" + text +
                                    "\"");
    return value;
}

// The program at its pace against the paced minimal loop; it needs a display.
void measurePaced(std::ostream& out, char** argv, int repetitions, PacedBench::Side side,
                  bool display, int threads) {
    if (!display) {
        std::cerr << "No display: the paced program is not measured (scripts/bench runs it "
                     "under Xvfb)\n";
        return;
    }
    LibraryThreads::configureWindow(threads);
    const std::filesystem::path videos =
        std::filesystem::temp_directory_path() / ("odrel-paced-" + std::to_string(::getpid()));
    std::filesystem::create_directories(videos);
    try {
        PacedBench(viewSize, videos.string()).measure(out, 1, argv, repetitions, side);
    } catch (...) {
        std::filesystem::remove_all(videos);
        throw;
    }
    std::filesystem::remove_all(videos);
    // The parts after it set their own counts, which the window's would overrule.
    LibraryThreads::configureWindow(1);
}

int run(int argc, char** argv) {
    // Decoding alone as a process of its own, started by the odrel-track rows.
    const std::string decodeOnly = takeOption(argc, argv, "decode-only", "");
    if (!decodeOnly.empty()) {
        TrackRateBench::decodeOnly(decodeOnly);
        return 0;
    }
    const std::string json = takeOption(argc, argv, "json", "bench.json");
    const int accuracyFrames = takeCount(argc, argv, "accuracy-frames", 1000);
    const int accuracyScenes = std::max(1, takeCount(argc, argv, "accuracy-scenes", 3));
    const std::string accuracySequences = takeOption(argc, argv, "accuracy-sequences", "");
    const int allocationFrames = takeCount(argc, argv, "allocation-frames", 1000);
    const int repetitions = std::max(1, takeCount(argc, argv, "repetitions", 5));
    const int playbackRepetitions = takeCount(argc, argv, "playback-repetitions", 3);
    const int programRepetitions = takeCount(argc, argv, "program-repetitions", 3);
    // The threads of the whole program and of the paced program, set up as the window's
    // --threads (0: the window's default, which follows the points), and the points the whole
    // program follows.
    const int programThreads = takeCount(argc, argv, "program-threads", 0);
    const int programPoints = std::max(1, takeCount(argc, argv, "program-points", 1));
    const int recordsWindowFrames = takeCount(argc, argv, "records-window-frames", 1500);
    const int trackRepetitions = takeCount(argc, argv, "track-repetitions", 3);
    const int journalFrames = takeCount(argc, argv, "journal-frames", 300);
    // Another build of odrel-track that --only=trackrate measures beside this one.
    const std::string trackBaseline = takeOption(argc, argv, "track-baseline", "");
    // "--only=playback" runs the video analysis alone, "--only=program" the whole program,
    // "--only=records" the Records window, "--only=track" odrel-track, "--only=points" the
    // several points followed at once, "--only=derivatives" the accelerations of a free fall,
    // "--only=world" measuring in the world (lens, perspective), "--only=journal" the journal of
    // the Records, "--only=accuracy" the accuracy on sequences of known motion,
    // "--only=keyframe" the key frame's match and the search of lost points, "--only=threads"
    // the points and odrel-track on several threads, "--only=shown" the steps of a shown 1080p
    // frame on one and four threads, "--only=trackrate" odrel-track against decoding alone by
    // size and codec, "--only=parallel" several odrel-tracks under GNU parallel,
    // "--only=pipeline" odrel-track frame after frame against pipelined.
    const std::string only = takeOption(argc, argv, "only", "");
    // "--only=paced" the program at its pace against the paced minimal loop; "--paced-side"
    // runs one of the two alone, to count its system calls from outside.
    const PacedBench::Side pacedSide =
        PacedBench::sideOf(takeOption(argc, argv, "paced-side", "both"));
    const std::vector<std::string> parts{"playback", "program",  "records",     "track",
                                         "points",   "world",    "derivatives", "journal",
                                         "accuracy", "keyframe", "threads",     "trackrate",
                                         "parallel", "paced",    "shown",       "pipeline"};
    if (!only.empty() && std::find(parts.begin(), parts.end(), only) == parts.end()) {
        std::string known;
        for (const std::string& part : parts)
            known += (known.empty() ? "\"" : ", \"") + part + "\"";
        throw std::invalid_argument("--only knows " + known + ", not \"" + only + "\"");
    }
    const bool everything = only.empty();

    // Repetitions of different runs are interleaved at random, so that a slow spell of a busy
    // machine spreads over all of them instead of hitting one.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    QuietOutput quiet;
    std::ostream out(quiet.original());

    BenchReport report;
    report.machine.cpu = cpuModel();
    report.machine.cores = std::thread::hardware_concurrency();
    report.machine.library = "OpenCV " CV_VERSION;
    useThreads(0);
    report.machine.defaultThreads = cv::getNumThreads();
    report.machine.view = viewSize;

    std::vector<FrameCase> frameCost;
    for (cv::Size size : mainSizes)
        for (int threads : {1, 0})
            frameCost.push_back({size, threads, defaultClusterWindow, defaultEpsilon});
    // Four library threads, which split the filters of a frame this large into bands.
    frameCost.push_back({cv::Size(1920, 1080), 4, defaultClusterWindow, defaultEpsilon});
    frameCost.push_back({cv::Size(640, 480), 1, defaultClusterWindow, fineEpsilon});
    // The chain as it was before the key frame, to tell what the refinement costs.
    for (cv::Size size : mainSizes)
        frameCost.push_back({size, 1, defaultClusterWindow, defaultEpsilon, false});
    // The tracker on the whole frame, as before the crop, to tell what the crop saves.
    for (cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080)})
        frameCost.push_back({size, 1, defaultClusterWindow, defaultEpsilon, true, false});
    std::vector<FrameCase> clusterScaling;
    for (int window : clusterWindows)
        clusterScaling.push_back({cv::Size(640, 480), 1, window, defaultEpsilon});
    std::vector<FrameCase> sizeScaling;
    for (cv::Size size : frameSizes)
        sizeScaling.push_back({size, 1, defaultClusterWindow, defaultEpsilon});

    RunCollector collector;
    if (everything) {
        std::map<std::string, FrameCase> registered;
        for (const auto* series : {&frameCost, &clusterScaling, &sizeScaling})
            for (const FrameCase& c : *series)
                registerCase(c, registered, repetitions);
        benchmark::RunSpecifiedBenchmarks(&collector);
        for (const FrameCase& c : frameCost)
            report.frameCost.push_back(costOf(collector, c));
        for (const FrameCase& c : clusterScaling)
            report.clusterScaling.push_back(costOf(collector, c));
        for (const FrameCase& c : sizeScaling)
            report.sizeScaling.push_back(costOf(collector, c));
    }
    benchmark::Shutdown();

    // The program's window needs a display; without one the part is left out and said so.
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if ((everything || only == "program") && programRepetitions > 0) {
        if (!display) {
            std::cerr << "No display: the whole program is not measured (scripts/bench runs "
                         "it under Xvfb)\n";
        } else {
            LibraryThreads::configureWindow(programThreads);
            const std::filesystem::path videos = std::filesystem::temp_directory_path() /
                                                 ("odrel-program-" + std::to_string(::getpid()));
            std::filesystem::create_directories(videos);
            try {
                ProgramBench(viewSize, videos.string(), programPoints)
                    .measure(report, 1, argv, programRepetitions);
            } catch (...) {
                std::filesystem::remove_all(videos);
                throw;
            }
            std::filesystem::remove_all(videos);
            // The parts after it set their own counts, which the window's would overrule.
            LibraryThreads::configureWindow(1);
        }
    }
    if ((everything || only == "records") && recordsWindowFrames > 0) {
        useThreads(1);
        RecordsWindowBench(viewSize).measure(report, 100000, recordsWindowFrames, repetitions);
    }
    if ((everything || only == "track") && trackRepetitions > 0) {
        const std::filesystem::path videos =
            std::filesystem::temp_directory_path() / ("odrel-track-" + std::to_string(::getpid()));
        std::filesystem::create_directories(videos);
        try {
            TrackBench(ODREL_TRACK_PROGRAM, videos.string()).measure(report, trackRepetitions);
        } catch (...) {
            std::filesystem::remove_all(videos);
            throw;
        }
        std::filesystem::remove_all(videos);
    }
    if ((everything || only == "playback") && playbackRepetitions > 0) {
        // One thread, as in the program.
        useThreads(1);
        const std::filesystem::path videos =
            std::filesystem::temp_directory_path() / ("odrel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(videos);
        try {
            PlaybackBench(viewSize, videos.string())
                .measure(report, ODREL_BENCH_SAMPLE, playbackRepetitions);
        } catch (...) {
            std::filesystem::remove_all(videos);
            throw;
        }
        std::filesystem::remove_all(videos);
    }
    if (everything && allocationFrames > 0)
        measureAllocations(report, allocationFrames);
    if ((everything || only == "accuracy") && accuracyFrames > 0) {
        // The figures do not depend on the threads; one thread leaves the rest of a shared
        // machine alone.
        useThreads(1);
        const cv::Mat photograph = cv::imread(ODREL_BENCH_DATA "/aero1.jpg", cv::IMREAD_COLOR);
        if (photograph.empty())
            throw std::runtime_error("cannot read " ODREL_BENCH_DATA "/aero1.jpg");
        AccuracyBench(photograph, viewSize)
            .measure(report, accuracyFrames, accuracyScenes, accuracySequences);
    }

    report.printTable(out);
    if ((everything || only == "paced") && programRepetitions > 0)
        measurePaced(out, argv, programRepetitions, pacedSide, display, programThreads);
    if (everything || only == "keyframe")
        KeyFrameBench().measure(out);
    if (everything || only == "points")
        PointsBench().measure(out);
    if (everything || only == "threads") {
        const std::filesystem::path videos = std::filesystem::temp_directory_path() /
                                             ("odrel-threads-" + std::to_string(::getpid()));
        std::filesystem::create_directories(videos);
        try {
            ThreadsBench(ODREL_TRACK_PROGRAM, videos.string()).measure(out, trackRepetitions);
        } catch (...) {
            std::filesystem::remove_all(videos);
            throw;
        }
        std::filesystem::remove_all(videos);
    }
    if (everything || only == "shown")
        ShownFrameBench().measure(out);
    if (everything || only == "derivatives")
        DerivativesBench().measure(out);
    if (everything || only == "world")
        WorldBench().measure(out);
    if ((everything || only == "journal") && journalFrames > 0)
        JournalBench([](const std::function<void()>& work) {
            AllocationCount count;
            work();
            return count.value();
        }).measure(out, journalFrames);
    if (everything || only == "trackrate" || only == "parallel") {
        const std::filesystem::path videos =
            std::filesystem::temp_directory_path() / ("odrel-rate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(videos);
        try {
            const TrackRateBench bench(ODREL_TRACK_PROGRAM,
                                       std::filesystem::read_symlink("/proc/self/exe").string(),
                                       videos.string(), trackBaseline);
            if (trackRepetitions > 0 && only != "parallel")
                bench.measure(out, trackRepetitions);
            if (trackRepetitions > 0 && only != "trackrate")
                bench.measureParallel(out, trackRepetitions);
        } catch (...) {
            std::filesystem::remove_all(videos);
            throw;
        }
        std::filesystem::remove_all(videos);
    }
    if ((everything || only == "pipeline") && trackRepetitions > 0) {
        const std::filesystem::path videos = std::filesystem::temp_directory_path() /
                                             ("odrel-pipeline-" + std::to_string(::getpid()));
        std::filesystem::create_directories(videos);
        try {
            PipelineBench(ODREL_TRACK_PROGRAM,
                          std::filesystem::read_symlink("/proc/self/exe").string(), videos.string())
                .measure(out, trackRepetitions);
        } catch (...) {
            std::filesystem::remove_all(videos);
            throw;
        }
        std::filesystem::remove_all(videos);
    }
    std::ofstream file(json);
    report.writeJson(file);
    file.close();
    if (!file) {
        std::cerr << "cannot write " << json << "\n";
        return 1;
    }
    out << "\nFigures written to " << json << "\n";
    return collector.hasFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    ErrorHandler::install();
    // The one place where a failure is reported: a benchmark has no other user to tell.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
}
