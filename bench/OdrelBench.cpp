// The benchmark program of the frame path. It measures, in one run:
// - the cost of one frame through the whole chain and the view's preparation for drawing,
//   beside the same imaging-library calls in a plain loop (ReferenceLoop), at two frame sizes,
//   with one thread and with the library's default threads;
// - how that cost scales with the cluster window and with the frame size;
// - the heap allocations per frame in the steady state;
// - the accuracy of the followed point on sequences with known motion, beside the library's
//   single-point tracker;
// and prints one table of the figures and writes them as JSON (--json=PATH).
//
// The allocation counter replaces malloc for the whole program; it is included first, so that
// its declarations of the C library's functions come before any other header's.
#include "AllocationCounter.h"

#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/ReferenceLoop.h"
#include "bench/SinglePointTracker.h"
#include "bench/SyntheticSequence.h"
#include "bench/TrackingError.h"
#include "geometry/Point2D.h"
#include "imaging/ErrorHandler.h"
#include "process/Preparation.h"
#include "process/Tracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/version.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

// The view of the application's main window at its start size: 640 x 480 less the menu bar.
const cv::Size viewSize(640, 456);
// Frames rendered ahead for the timed runs; the runs show them forwards and backwards.
constexpr int ringFrames = 16;
// The motion of the timed runs, in pixels per frame: a briskly moving object.
const cv::Point2d ringVelocity(1.3, 0.7);

const cv::Size frameSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
const cv::Size mainSizes[] = {{640, 480}, {1920, 1080}};
const int clusterWindows[] = {10, 20, 40, 50};
constexpr int defaultClusterWindow = 20;
// The tracker's default termination epsilon, and a finer one that follows slow steady motion
// more closely.
constexpr double defaultEpsilon = 0.03;
constexpr double fineEpsilon = 0.01;

// One timed configuration; threads 0 is the library's default.
struct FrameCase {
    cv::Size size;
    int threads = 1;
    int clusterWindow = defaultClusterWindow;
    double epsilon = defaultEpsilon;
};

std::string caseName(const FrameCase& c) {
    char epsilon[32] = "";
    if (c.epsilon != defaultEpsilon)
        std::snprintf(epsilon, sizeof epsilon, "/epsilon:%g", c.epsilon);
    return "frame/" + std::to_string(c.size.width) + "x" + std::to_string(c.size.height) +
           "/threads:" + (c.threads == 0 ? std::string("default") : std::to_string(c.threads)) +
           "/cluster:" + std::to_string(c.clusterWindow) + epsilon;
}

void useThreads(int threads) {
    // A negative count restores the library's default.
    cv::setNumThreads(threads == 0 ? -1 : threads);
}

cv::Point2f centreOf(cv::Size size) {
    return cv::Point2f(size.width / 2.0f, size.height / 2.0f);
}

// The rendered frames of one size, made on first use and shared by every run of that size.
class FrameRing {
public:
    explicit FrameRing(cv::Size size) {
        SyntheticSequence::Path path;
        path.velocity = ringVelocity;
        path.frames = ringFrames;
        SyntheticSequence sequence =
            SyntheticSequence::texture(size, path, 0.0, 0x0d7e1 + size.area(), 2);
        frames.resize(ringFrames);
        for (int t = 0; t < ringFrames; ++t)
            sequence.render(t, frames[t]);
    }
    const cv::Mat& at(long t) const {
        const long period = 2 * (ringFrames - 1);
        const long phase = t % period;
        return frames[phase < ringFrames ? phase : period - phase];
    }

    static const FrameRing& of(cv::Size size) {
        static std::map<std::pair<int, int>, FrameRing> rings;
        const auto key = std::make_pair(size.width, size.height);
        auto found = rings.find(key);
        if (found == rings.end())
            found = rings.emplace(key, FrameRing(size)).first;
        return found->second;
    }

private:
    std::vector<cv::Mat> frames;
};

// A host following the centre of the first frame with the default chain, the scale bar on and
// the given cluster window and termination epsilon.
void startFollowing(BenchHost& host, const cv::Mat& frame, int clusterWindow,
                    double epsilon = defaultEpsilon) {
    host.getOutput().setScaleDrawn(true);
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
    startFollowing(host, ring.at(0), c.clusterWindow, c.epsilon);
    ReferenceLoop loop(viewSize, c.epsilon);
    loop.seed(centreOf(c.size), c.clusterWindow);
    loop.process(ring.at(0));
    using Clock = std::chrono::steady_clock;
    double referenceSeconds = 0.0;
    long t = 1;
    for (auto _ : state) {
        const cv::Mat& frame = ring.at(t);
        const bool chainFirst = t % 2 == 0;
        double chainSeconds = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == chainFirst) {
                host.showFrame(frame);
                host.processImage();
                chainSeconds = std::chrono::duration<double>(Clock::now() - start).count();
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
    state.counters["points"] = loop.getPointCount();
    state.counters["records"] =
        static_cast<double>(host.getOutput().getRecording().getCurrentSeries().size());
    Point2D point;
    state.counters["found"] = host.getTracking().getPoint(point) ? 1.0 : 0.0;
}

// Takes the median of the repetitions of every timed run (the run itself without
// repetitions) and shows progress on standard error.
class Collector : public benchmark::BenchmarkReporter {
public:
    struct Figure {
        double ms = 0.0;
        std::map<std::string, double> counters;
    };

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                std::cerr << name << ": " << run.error_message << "\n";
                failed = true;
                continue;
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
                continue;
            Figure& figure = figures[name];
            figure.ms = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters)
                figure.counters[counter.first] = counter.second.value;
            std::fprintf(stderr, "%-40s chain %8.3f ms  reference %8.3f ms\n", name.c_str(),
                         figure.ms, figure.counters["referenceMs"]);
        }
    }
    void Finalize() override {}

    const Figure& get(const std::string& name) const {
        static const Figure none;
        auto found = figures.find(name);
        return found == figures.end() ? none : found->second;
    }

    bool failed = false;

private:
    std::map<std::string, Figure> figures;
};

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

BenchReport::Cost costOf(const Collector& collector, const FrameCase& c) {
    BenchReport::Cost cost;
    cost.size = c.size;
    cost.threads = c.threads;
    cost.clusterWindow = c.clusterWindow;
    cost.epsilon = c.epsilon;
    const Collector::Figure& figure = collector.get(caseName(c));
    auto counter = [&figure](const char* name) {
        auto found = figure.counters.find(name);
        return found == figure.counters.end() ? 0.0 : found->second;
    };
    cost.chainMs = figure.ms;
    cost.referenceMs = counter("referenceMs");
    cost.points = static_cast<int>(counter("points"));
    cost.records = counter("records");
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

// One accuracy sequence: how it is made and where the followed point starts.
struct AccuracyCase {
    std::string name;
    bool photograph = false;
    SyntheticSequence::Path path;
    cv::Size frameSize;
    cv::Point2d start;
};

std::vector<AccuracyCase> accuracyCases(int frames) {
    using Motion = SyntheticSequence::Motion;
    std::vector<AccuracyCase> cases;
    AccuracyCase texture;
    texture.frameSize = cv::Size(640, 480);
    texture.path.frames = frames + 1;

    texture.name = "texture, constant velocity";
    texture.path.motion = Motion::ConstantVelocity;
    texture.path.velocity = cv::Point2d(0.23, 0.17);
    // Centred on the way, so that the point stays well inside the frames.
    texture.start = cv::Point2d(320, 240) - texture.path.velocity * (frames / 2.0);
    cases.push_back(texture);

    texture.name = "texture, changing direction";
    texture.path.motion = Motion::ChangingDirection;
    texture.path.velocity = cv::Point2d(0.5, 0.0);
    texture.path.turnPeriod = 200;
    texture.start = cv::Point2d(320, 240);
    cases.push_back(texture);

    AccuracyCase photo = texture;
    photo.photograph = true;
    photo.frameSize = cv::Size(512, 384);
    photo.name = "photograph, constant velocity";
    photo.path.motion = Motion::ConstantVelocity;
    photo.path.velocity = cv::Point2d(0.09, 0.07);
    photo.start = cv::Point2d(256, 192) - photo.path.velocity * (frames / 2.0);
    cases.push_back(photo);

    photo.name = "photograph, changing direction";
    photo.path.motion = Motion::ChangingDirection;
    photo.path.velocity = cv::Point2d(0.5, 0.0);
    photo.start = cv::Point2d(256, 192);
    cases.push_back(photo);
    return cases;
}

// Follows the start point through the sequence with the chain of the host, or with the
// single-point tracker, and collects the error against the truth.
class Follower {
public:
    enum class Kind { DefaultFilters, NoFilter, NoFilterFineEpsilon, SinglePoint };

    Follower(Kind kind, cv::Point2d start)
        : kind(kind), start(start), host(viewSize), single(cv::Point2f(start)) {
        if (kind == Kind::NoFilter || kind == Kind::NoFilterFineEpsilon)
            for (int slot = 0; slot < Preparation::slots; ++slot)
                if (!host.getPreparation().selectFilter(slot, "No Filter"))
                    throw std::logic_error("Follower - no \"No Filter\"");
        if (kind == Kind::NoFilterFineEpsilon)
            host.getTracking().getTracker().getTermCriteria().setEpsilon(fineEpsilon);
    }

    void process(int t, const cv::Mat& frame, cv::Point2d truth) {
        cv::Point2d estimate;
        if (kind == Kind::SinglePoint) {
            single.process(frame);
            estimate = single.getPoint();
        } else {
            host.showFrame(frame);
            if (t == 0) {
                host.processImage();
                host.setPoint(Point2D(start.x, start.y));
            } else {
                host.processImage();
            }
            Point2D point;
            if (host.getTracking().getPoint(point)) {
                estimate = cv::Point2d(point.getX(), point.getY());
            } else {
                // A lost point is reported where it was last seen.
                ++lost;
                estimate = last;
            }
        }
        last = estimate;
        if (t > 0)
            error.add(estimate, truth);
    }

    const TrackingError& getError() const { return error; }
    int getLostFrames() const { return kind == Kind::SinglePoint ? single.getLostFrames() : lost; }

private:
    Kind kind;
    cv::Point2d start;
    BenchHost host;
    SinglePointTracker single;
    TrackingError error;
    cv::Point2d last;
    int lost = 0;
};

void measureAccuracy(BenchReport& report, int frames) {
    // The figures do not depend on the threads; one thread leaves the rest of a shared machine
    // alone.
    useThreads(1);
    const cv::Mat photograph = cv::imread(ODREL_BENCH_DATA "/aero1.jpg", cv::IMREAD_COLOR);
    if (photograph.empty())
        throw std::runtime_error("cannot read " ODREL_BENCH_DATA "/aero1.jpg");
    std::uint64_t seed = 0x5eed;
    for (const AccuracyCase& c : accuracyCases(frames)) {
        for (double noise : {0.0, 2.0}) {
            ++seed;
            SyntheticSequence sequence =
                c.photograph
                    ? SyntheticSequence::photograph(photograph, c.frameSize, c.path, noise, seed)
                    : SyntheticSequence::texture(c.frameSize, c.path, noise, seed);
            const std::pair<Follower::Kind, const char*> kinds[] = {
                {Follower::Kind::DefaultFilters, "default"},
                {Follower::Kind::NoFilter, "No Filter"},
                {Follower::Kind::NoFilterFineEpsilon, "No Filter, epsilon 0.01"},
                {Follower::Kind::SinglePoint, "single point"}};
            std::vector<std::unique_ptr<Follower>> followers;
            for (const auto& kind : kinds)
                followers.push_back(std::make_unique<Follower>(kind.first, c.start));
            cv::Mat frame;
            for (int t = 0; t <= frames; ++t) {
                sequence.render(t, frame);
                const cv::Point2d truth = c.start + sequence.getOffset(t);
                for (auto& follower : followers)
                    follower->process(t, frame, truth);
            }
            for (std::size_t i = 0; i < followers.size(); ++i) {
                const TrackingError& error = followers[i]->getError();
                BenchReport::Accuracy row;
                row.sequence = c.name;
                row.noise = noise;
                row.tracker = kinds[i].second;
                row.frames = error.getFrames();
                row.rms = error.getRms();
                row.max = error.getMax();
                row.drift = error.getDrift();
                row.stepRms = error.getStepRms();
                row.lostFrames = followers[i]->getLostFrames();
                report.accuracy.push_back(row);
                std::fprintf(stderr, "%-32s noise %.0f %-13s rms %.4f drift %.4f\n", c.name.c_str(),
                             noise, row.tracker.c_str(), row.rms, row.drift);
            }
        }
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

// Swallows what is written to it.
class Sink : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Sends standard output to a sink while it lives: the stages write their message log there,
// which would mix with the table; the log's cost stays in the figures.
class QuietOutput {
public:
    QuietOutput() : saved(std::cout.rdbuf(&sink)) {}
    ~QuietOutput() { std::cout.rdbuf(saved); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
    std::streambuf* original() const { return saved; }

private:
    Sink sink;
    std::streambuf* saved;
};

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

} // namespace

int main(int argc, char** argv) {
    ErrorHandler::install();
    const std::string json = takeOption(argc, argv, "json", "bench.json");
    const int accuracyFrames = std::stoi(takeOption(argc, argv, "accuracy-frames", "1000"));
    const int allocationFrames = std::stoi(takeOption(argc, argv, "allocation-frames", "1000"));
    const int repetitions = std::stoi(takeOption(argc, argv, "repetitions", "5"));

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
    frameCost.push_back({cv::Size(640, 480), 1, defaultClusterWindow, fineEpsilon});
    std::vector<FrameCase> clusterScaling;
    for (int window : clusterWindows)
        clusterScaling.push_back({cv::Size(640, 480), 1, window, defaultEpsilon});
    std::vector<FrameCase> sizeScaling;
    for (cv::Size size : frameSizes)
        sizeScaling.push_back({size, 1, defaultClusterWindow, defaultEpsilon});

    std::map<std::string, FrameCase> registered;
    for (const auto* series : {&frameCost, &clusterScaling, &sizeScaling})
        for (const FrameCase& c : *series)
            registerCase(c, registered, repetitions);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const FrameCase& c : frameCost)
        report.frameCost.push_back(costOf(collector, c));
    for (const FrameCase& c : clusterScaling)
        report.clusterScaling.push_back(costOf(collector, c));
    for (const FrameCase& c : sizeScaling)
        report.sizeScaling.push_back(costOf(collector, c));
    if (allocationFrames > 0)
        measureAllocations(report, allocationFrames);
    if (accuracyFrames > 0)
        measureAccuracy(report, accuracyFrames);

    report.printTable(out);
    std::ofstream file(json);
    report.writeJson(file);
    file.close();
    if (!file) {
        std::cerr << "cannot write " << json << "\n";
        return 1;
    }
    out << "\nFigures written to " << json << "\n";
    return collector.failed ? 1 : 0;
}
