#include "bench/ProgramBench.h"

#include "app/Application.h"
#include "bench/BenchClock.h"
#include "bench/FrameRing.h"
#include "bench/KeptReport.h"
#include "bench/ReferenceLoop.h"
#include "bench/WorkingDirectory.h"
#include "geometry/Point2D.h"
#include "imaging/SingleLibraryThread.h"
#include "ui/MainWindow.h"

#include <FL/Fl.H>

#include <opencv2/videoio.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int generatedFrames = 150;
constexpr double generatedRate = 30.0;
const cv::Size sizes[] = {{640, 480}, {1920, 1080}};
// The paced row: the size the program must keep up with at the video's own rate.
const cv::Size pacedSize(1920, 1080);
// Longest a run may take before the benchmark gives up on it.
constexpr double longestRunSeconds = 120.0;

// CPU time of the whole process, every thread of it.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

} // namespace

ProgramBench::ProgramBench(cv::Size view, std::string directory, int points)
    : view(view), directory(std::move(directory)), points(points) {}

void ProgramBench::measure(BenchReport& report, int argc, char** argv, int repetitions) const {
    std::vector<std::pair<std::string, std::string>> videos;
    for (const cv::Size size : sizes)
        for (const bool h264 : {false, true})
            videos.emplace_back(std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    (h264 ? " H.264" : " MJPG"),
                                writeVideo(size, h264));
    const std::string pacedFile = writeVideo(pacedSize, false);

    WorkingDirectory scratch(directory);
    const KeptReport kept;
    Application application(argc, argv);
    application.getWindow().show();
    const auto row = [&](const std::string& name, const std::string& file, bool paced) {
        BenchReport::Program result;
        result.video = points == 1 ? name : name + ", " + std::to_string(points) + " points";
        result.paced = paced;
        std::vector<double> programCpu, programWall, loopCpu, loopWall;
        for (int r = 0; r < repetitions; ++r) {
            // In turns, so that a busy spell of the machine slows both alike.
            const Run program = playProgram(application, kept, file, paced);
            const Run loop = runMinimalLoop(file);
            if (program.frames != loop.frames)
                throw std::runtime_error("ProgramBench - the program played " +
                                         std::to_string(program.frames) + " of " +
                                         std::to_string(loop.frames) + " frames");
            result.frames = loop.frames;
            programCpu.push_back(program.cpuSeconds / program.frames);
            programWall.push_back(program.wallSeconds / program.frames);
            loopCpu.push_back(loop.cpuSeconds / loop.frames);
            loopWall.push_back(loop.wallSeconds / loop.frames);
        }
        result.programCpuMs = median(programCpu) * 1e3;
        result.programWallMs = median(programWall) * 1e3;
        result.loopCpuMs = median(loopCpu) * 1e3;
        result.loopWallMs = median(loopWall) * 1e3;
        cv::VideoCapture probe(file, cv::CAP_FFMPEG);
        result.size = cv::Size(static_cast<int>(probe.get(cv::CAP_PROP_FRAME_WIDTH)),
                               static_cast<int>(probe.get(cv::CAP_PROP_FRAME_HEIGHT)));
        result.framesPerSecond = probe.get(cv::CAP_PROP_FPS);
        report.program.push_back(result);
    };
    for (const auto& video : videos)
        row(video.first, video.second, false);
    row(std::to_string(pacedSize.width) + "x" + std::to_string(pacedSize.height) + " MJPG",
        pacedFile, true);
}

ProgramBench::Run ProgramBench::playProgram(Application& application, const KeptReport& kept,
                                            const std::string& file, bool paced) const {
    application.getPlayback().setAsFastAsPossible(!paced);
    Run run;
    const double cpu = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    application.getPlayback().open(file);
    MainWindow& window = application.getWindow();
    // The point is picked on the first frame, as a user would before the video moves on.
    while (!window.getImage().hasData() && secondsSince(start) < longestRunSeconds)
        Fl::wait(0.001);
    const Image& first = window.getImage();
    application.setPoint(Point2D(first.getWidth() / 2.0, first.getHeight() / 2.0));
    // The others four to a row, a fifth of the frame apart, clear of the edges.
    for (int i = 1; i < points; ++i)
        application.addPoint(Point2D(first.getWidth() * (1 + i % 4) / 5.0,
                                     first.getHeight() * (1 + i / 4 % 4) / 5.0));
    // A video opens paused on its first frame; the user plays it after the pick.
    application.getPlayback().resumePlayback();
    // Short waits: a wait that outlasts the last frame would count as the program's time
    // (a wait of a second, when nothing wakes the event loop after the end of the video).
    while (application.getPlayback().isPlaying() && secondsSince(start) < longestRunSeconds)
        Fl::wait(0.002);
    // The last frame is drawn before the time is taken.
    Fl::flush();
    run.wallSeconds = secondsSince(start);
    run.cpuSeconds = processCpuSeconds() - cpu;
    run.frames = application.getPlayback().getFrameIndex() + 1;
    if (!kept.text().empty())
        throw std::runtime_error("ProgramBench - the program reported: " + kept.text());
    if (application.getPlayback().isPlaying())
        throw std::runtime_error("ProgramBench - " + file + " did not end in time");
    return run;
}

ProgramBench::Run ProgramBench::runMinimalLoop(const std::string& file) const {
    // On one thread, whatever the program's count.
    const SingleLibraryThread single;
    Run run;
    const double cpu = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    cv::VideoCapture video(file, cv::CAP_FFMPEG);
    ReferenceLoop loop(view);
    cv::Mat frame;
    while (video.read(frame) && !frame.empty()) {
        if (run.frames == 0)
            loop.seed(cv::Point2f(frame.cols / 2.0f, frame.rows / 2.0f), 20);
        loop.process(frame);
        ++run.frames;
    }
    run.wallSeconds = secondsSince(start);
    run.cpuSeconds = processCpuSeconds() - cpu;
    return run;
}

std::string ProgramBench::writeVideo(cv::Size size, bool h264) const {
    const std::string file = directory + "/program-" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (h264 ? ".mp4" : ".avi");
    if (std::filesystem::exists(file))
        return file;
    if (!FrameRing::writeVideo(file, size, generatedRate, h264, generatedFrames))
        throw std::runtime_error("ProgramBench - cannot write " + file);
    return file;
}
