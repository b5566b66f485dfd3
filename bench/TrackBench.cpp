/*
 * Compares odrel-track, run as a child process, with plain decoding of the same generated video in
 * this process. Both measurements follow one path: write the video, run the contenders in turns,
 * check that each run covered every frame, and reduce the runs to medians. measure fills report
 * rows for each size and decoder setting, while measureThreads prints a table for different point
 * and thread settings. The decoder setting travels through an environment variable, so it has to
 * be in place before a file is opened or a child is started.
 */
#include "bench/TrackBench.h"

#include "bench/BenchClock.h"
#include "bench/ChildProcess.h"
#include "bench/FrameRing.h"
#include "imaging/VideoFileCapture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// Serves both as the length of the videos written and as the count each decoding or tracking run
// is checked against.
constexpr int generatedFrames = 300;
constexpr double generatedRate = 30.0;
const cv::Size sizes[] = {{640, 480}, {1920, 1080}};
const char* const optionsVariable = "OPENCV_FFMPEG_CAPTURE_OPTIONS";
// The decoder's threads: the library's own choice, and one.
const char* const threadSettings[] = {nullptr, "threads;1"};

// RUSAGE_SELF leaves out child processes, so runs of odrel-track do not enter the decoding figure.
double processorSecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return processorSeconds(usage);
}

// Sets or removes the decoder options for the files opened from now on, in this process and
// in the programs it starts.
void setDecoderOptions(const char* options) {
    // Null removes the variable instead of setting it empty. The last argument of setenv makes it
    // replace a value already there.
    if (options)
        setenv(optionsVariable, options, 1);
    else
        unsetenv(optionsVariable);
}

} // namespace

TrackBench::TrackBench(std::string program, std::string directory)
    : program(std::move(program)), directory(std::move(directory)) {}

// Each size is written once and used for both decoder settings, so their rows compare the same
// file.
void TrackBench::measure(BenchReport& report, int repetitions) const {
    const char* const before = std::getenv(optionsVariable);
    // The value is copied because setenv and unsetenv may invalidate the text that getenv points
    // to. Afterwards the pointer itself is only tested for null.
    const std::string kept = before ? before : "";
    for (const cv::Size size : sizes) {
        const std::string file = writeVideo(size);
        for (const char* threads : threadSettings) {
            setDecoderOptions(threads);
            BenchReport::Track row;
            row.size = size;
            row.framesPerSecond = generatedRate;
            row.decoderThreads = threads ? "1" : "library";
            std::vector<double> decodeWall, decodeCpu, trackWall, trackCpu, startWall;
            for (int r = 0; r < repetitions; ++r) {
                // In turns, so that a busy spell of the machine slows both alike.
                const Run decoded = decodeAlone(file);
                const Run tracked = track(file, size);
                // Only the wall time of the start is kept.
                startWall.push_back(spawn({"--help"}).wall);
                // track makes its own check on the CSV, so after this one both runs are known to
                // cover the same number of frames and can share row.frames.
                if (decoded.frames != generatedFrames)
                    throw std::runtime_error("TrackBench - decoding took another number of frames");
                row.frames = decoded.frames;
                // Speeds are frames per second and processor times milliseconds per frame: 300
                // frames in 1.5 s are 200 fps, and 0.6 s of processor time are 2 ms per frame.
                decodeWall.push_back(decoded.frames / decoded.wall);
                decodeCpu.push_back(decoded.cpu / decoded.frames * 1e3);
                trackWall.push_back(row.frames / tracked.wall);
                trackCpu.push_back(tracked.cpu / row.frames * 1e3);
            }
            row.decodeFps = median(decodeWall);
            row.decodeCpuMs = median(decodeCpu);
            row.trackFps = median(trackWall);
            row.trackCpuMs = median(trackCpu);
            row.startSeconds = median(startWall);
            report.track.push_back(row);
        }
    }
    // Puts the caller's setting back, or removes the variable if it was not set before, so that
    // later files open as they would have without this measurement.
    setDecoderOptions(before ? kept.c_str() : nullptr);
}

void TrackBench::measureThreads(std::ostream& out, int repetitions) const {
    const cv::Size size(1920, 1080);
    const std::string file = writeVideo(size);
    // The centre alone, and the centre with 31 more points on the grid of the points' frame
    // cost (four by four, 200 px apart, the next sixteen 20 px below).
    std::vector<std::string> grid;
    // Starts at 1 because track already passes the centre, which takes the place of grid point 0.
    // For i = 17 the text is "760,260": column 1, row 0, 20 px lower.
    for (int i = 1; i < 32; ++i) {
        grid.push_back("--point");
        grid.push_back(std::to_string(560 + 200 * (i % 4)) + "," +
                       std::to_string(240 + 200 * (i / 4 % 4) + 20 * (i / 16)));
    }
    std::vector<std::string> gridOnOne = grid;
    gridOnOne.insert(gridOnOne.end(), {"--threads", "1"});
    // The first entry only fills the place of decoding alone, which takes no arguments. Settings,
    // names and count must keep the same order and length.
    const std::vector<std::string> settings[] = {{}, {"--threads", "1"}, {}, gridOnOne, grid};
    const char* names[] = {"decoding alone", "1 point, --threads 1", "1 point, default",
                           "32 points, --threads 1", "32 points, default"};
    constexpr int count = 5;
    // Each run's wall and processor milliseconds per frame, the runs in turns.
    std::vector<double> wall[count], cpu[count];
    for (int r = 0; r < repetitions; ++r)
        for (int i = 0; i < count; ++i) {
            const Run run = i == 0 ? decodeAlone(file) : track(file, size, settings[i]);
            // Checked before the divisions below, so they never divide by zero frames.
            if (run.frames != generatedFrames)
                throw std::runtime_error("TrackBench - a run took another number of frames");
            wall[i].push_back(run.wall / run.frames * 1e3);
            cpu[i].push_back(run.cpu / run.frames * 1e3);
        }
    out << "\nodrel-track's threads, 1920x1080 MJPG, " << generatedFrames
        << " frames, --every-frame, median of " << repetitions << ", ms per frame\n";
    char line[200];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "  %-24s wall %7.3f  cpu %7.3f\n", names[i],
                      median(wall[i]), median(cpu[i]));
        out << line;
    }
}

// The clocks start before the file is opened, so opening it counts towards the run, as it does for
// odrel-track. A frame without data ends the loop.
TrackBench::Run TrackBench::decodeAlone(const std::string& file) const {
    Run run;
    const double cpu = processorSecondsOfThisProcess();
    const Clock::time_point start = Clock::now();
    VideoFileCapture video(file);
    for (;;) {
        Image frame = video.queryFrame();
        if (!frame.hasData())
            break;
        ++run.frames;
    }
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = processorSecondsOfThisProcess() - cpu;
    return run;
}

// Puts the program in front of its arguments. The result's frames stay 0, since a child reports
// only times here; a caller that needs the count has to set it.
TrackBench::Run TrackBench::spawn(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), program);
    const ChildProcess::Times times =
        ChildProcess::run(std::move(arguments), "TrackBench", "odrel-track");
    Run run;
    run.wall = times.wall;
    run.cpu = times.cpu;
    return run;
}

// Follows the frame's centre, for 1920 x 1080 the point "960,540", with the extra options placed
// before the file name. All runs write the same CSV path, so the lines are counted here, before
// another run can use it.
TrackBench::Run TrackBench::track(const std::string& file, cv::Size size,
                                  const std::vector<std::string>& extra) const {
    const std::string point =
        std::to_string(size.width / 2) + "," + std::to_string(size.height / 2);
    const std::string csv = directory + "/track.csv";
    std::vector<std::string> arguments{"--quiet", "--every-frame", "--point", point, "-o", csv};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(file);
    Run run = spawn(arguments);
    // A Record in every frame, and the header.
    std::ifstream records(csv);
    std::string line;
    long lines = 0;
    while (std::getline(records, line))
        ++lines;
    // 300 frames must give 301 lines. Fewer mean that some frame has no Record, and the time would
    // not be comparable.
    if (lines != generatedFrames + 1)
        throw std::runtime_error("TrackBench - odrel-track lost the point in " + file);
    run.frames = lines - 1;
    return run;
}

// The name depends on the size alone, so measure and measureThreads use the same path for 1920 x
// 1080.
std::string TrackBench::writeVideo(cv::Size size) const {
    const std::string file = directory + "/track-" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + ".avi";
    if (!FrameRing::writeVideo(file, size, generatedRate, false, generatedFrames))
        throw std::runtime_error("TrackBench - cannot write " + file);
    return file;
}
