/*
 * Measures how many frames per second a video file yields when it is only decoded and when each
 * frame is also analysed. Every file, bundled or generated, goes through the same path: its
 * properties are probed, then the two passes alternate and their rates are reduced to medians in
 * one report row. The passes hand back their frame counts through reference parameters, and these
 * must agree for the row to be kept. Failures to write a video or read the truth file throw.
 */
#include "bench/PlaybackBench.h"

#include "bench/BenchClock.h"
#include "bench/BenchHost.h"
#include "bench/FrameRing.h"
#include "geometry/Point2D.h"
#include "imaging/VideoFileCapture.h"
#include "process/records/Recording.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Frames of each generated video: six seconds at 25 frames per second.
constexpr int generatedFrames = 150;
constexpr double generatedRate = 25.0;
// As the application: the view is prepared for drawing at most this often.
constexpr double maximumRedrawsPerSecond = 30.0;
const cv::Size generatedSizes[] = {{1280, 720}, {1920, 1080}};

// The bob's true position in the sample's first frame, from the truth file beside the video.
cv::Point2d sampleStart(const std::string& sample) {
    const std::filesystem::path truth =
        std::filesystem::path(sample).parent_path() / "sample-truth.txt";
    std::ifstream file(truth);
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines and # comments are skipped, and the first other line decides: "0 412.5 300"
        // gives (412.5, 300), while a line that does not parse ends the search. That case and a
        // missing file both reach the throw below. The frame number is read only to get past it,
        // so the first data line must belong to the first frame.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int frame = 0;
        cv::Point2d position;
        if (fields >> frame >> position.x >> position.y)
            return position;
        break;
    }
    throw std::runtime_error("PlaybackBench - cannot read " + truth.string());
}

} // namespace

PlaybackBench::PlaybackBench(cv::Size view, std::string directory)
    : view(view), directory(std::move(directory)) {}

void PlaybackBench::measure(BenchReport& report, const std::string& sample, int repetitions) const {
    if (!sample.empty())
        report.playback.push_back(
            measureFile("sample (MJPG)", sample, sampleStart(sample), repetitions));
    for (const cv::Size size : generatedSizes)
        for (const bool h264 : {false, true}) {
            const std::string file = writeVideo(size, h264);
            const std::string name = std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + (h264 ? " H.264" : " MJPG");
            // The negative point asks for the centre, which is worked out from the first decoded
            // frame.
            report.playback.push_back(measureFile(name, file, cv::Point2d(-1, -1), repetitions));
        }
}

BenchReport::Playback PlaybackBench::measureFile(const std::string& name, const std::string& file,
                                                 cv::Point2d start, int repetitions) const {
    BenchReport::Playback row;
    row.video = name;
    {
        // The block closes this capture before the timed passes, so it is not open beside them.
        const VideoFileCapture probe(file);
        row.size = cv::Size(probe.getWidth(), probe.getHeight());
        row.framesPerSecond = probe.getFramesPerSecond();
    }
    std::vector<double> decoding;
    std::vector<double> analysis;
    for (int r = 0; r < repetitions; ++r) {
        // In turns, so that a busy spell of the machine slows both alike.
        long frames = 0;
        decoding.push_back(decodeAlone(file, frames));
        row.frames = frames;
        long analysed = 0;
        analysis.push_back(analyse(file, start, analysed, row.records));
        // The two rates are comparable only when both passes went through the same frames.
        if (analysed != frames)
            throw std::runtime_error("PlaybackBench - the analysis took another number of frames");
    }
    row.decodeFps = median(decoding);
    row.analysisFps = median(analysis);
    return row;
}

double PlaybackBench::decodeAlone(const std::string& file, long& frames) const {
    // The clock starts before the file is opened, here and in the analysis, so the cost of opening
    // counts in both rates.
    const Clock::time_point start = Clock::now();
    VideoFileCapture video(file);
    frames = 0;
    for (;;) {
        Image frame = video.queryFrame();
        // A frame without data marks the end of the video and is not counted.
        if (!frame.hasData())
            break;
        ++frames;
    }
    return frames / secondsSince(start);
}

double PlaybackBench::analyse(const std::string& file, cv::Point2d followed, long& frames,
                              long& records) const {
    // A new host for each pass keeps the followed point and recorded series of an earlier one out;
    // it is built before the clock starts, so its setup is not timed.
    BenchHost host(view);
    host.getOutput().getRecording().setRecordingFrequency(25.0);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn = start;
    VideoFileCapture video(file);
    frames = 0;
    for (;;) {
        Image frame = video.queryFrame();
        if (!frame.hasData())
            break;
        // After the swap the host holds the new frame and the local variable holds the previous
        // one. Recycling before the swap would give away the frame about to be analysed.
        host.getImage().swap(frame);
        // As the program does, the frame before goes back to the reader.
        video.recycle(frame);
        // The first frame only places the point and is not processed, yet it counts in the rate:
        // 150 frames mean 149 calls of processImage.
        if (frames == 0) {
            const Image& first = host.getImage();
            // Only x is tested for the centre; a 1280 x 720 frame then gives (640, 360).
            host.setPoint(followed.x < 0 ? Point2D(first.getWidth() / 2.0, first.getHeight() / 2.0)
                                         : Point2D(followed.x, followed.y));
        } else {
            // The program draws at most maximumRedrawsPerSecond frames a second of these.
            const bool drawn = secondsSince(lastDrawn) >= 1.0 / maximumRedrawsPerSecond;
            host.setViewPrepared(drawn);
            host.processImage();
            // The interval of about 33.3 ms runs from the end of the last drawn frame's
            // processing. At 10 ms a frame, every fourth or fifth one is drawn.
            if (drawn)
                lastDrawn = Clock::now();
        }
        ++frames;
    }
    // The rate is fixed before the records are counted, which keeps that step out of the time.
    const double rate = frames / secondsSince(start);
    records = static_cast<long>(host.getOutput().getRecording().getCurrentSeries().size());
    return rate;
}

std::string PlaybackBench::writeVideo(cv::Size size, bool h264) const {
    // Size and extension make the name unique among the generated videos, for example
    // playback-1280x720.avi for MJPG.
    const std::string file = directory + "/playback-" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (h264 ? ".mp4" : ".avi");
    if (!FrameRing::writeVideo(file, size, generatedRate, h264, generatedFrames))
        throw std::runtime_error("PlaybackBench - cannot write " + file);
    return file;
}
