/*
 * Renders a short textured sequence once and plays it back as an endless motion, so that callers
 * read finished frames instead of rendering them. Rings are kept per frame size until the program
 * ends, and the video writer draws on the same shared ring as other callers.
 */
#include "bench/FrameRing.h"

#include "bench/SyntheticSequence.h"

#include <opencv2/videoio.hpp>

#include <map>
#include <utility>

FrameRing::FrameRing(cv::Size size, int count, cv::Point2d velocity) {
    SyntheticSequence::Path path;
    path.velocity = velocity;
    path.frames = count;
    // The seed depends on the size only, so that every run of a size sees the same frames.
    SyntheticSequence sequence =
        SyntheticSequence::texture(size, path, 0.0, 0x0d7e1 + size.area(), 2);
    frames.resize(count);
    for (int t = 0; t < count; ++t)
        sequence.render(t, frames[t]);
}

const cv::Mat& FrameRing::at(long t) const {
    const long count = static_cast<long>(frames.size());
    // A single frame would make the period below 0, and a remainder by 0 is undefined.
    if (count == 1)
        return frames.front();
    // Each end is shown once per turn: with 16 frames the period is 30, so t = 15 gives frame 15,
    // t = 17 gives 30 - 17 = 13 and t = 30 gives 0 again.
    const long period = 2 * (count - 1);
    const long phase = t % period;
    return frames[phase < count ? phase : period - phase];
}

const FrameRing& FrameRing::of(cv::Size size) {
    static std::map<std::pair<int, int>, FrameRing> rings;
    const auto key = std::make_pair(size.width, size.height);
    auto found = rings.find(key);
    // References into a std::map survive later insertions, so a ring handed out stays valid when
    // another size is added.
    if (found == rings.end())
        found = rings.emplace(key, FrameRing(size, 16, cv::Point2d(1.3, 0.7))).first;
    return found->second;
}

bool FrameRing::writeVideo(const std::string& file, cv::Size size, double rate, bool h264,
                           int frames, long first) {
    cv::VideoWriter writer;
    if (h264)
        writer.open(file, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('a', 'v', 'c', '1'), rate, size,
                    true);
    else
        writer.open(file, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate,
                    size, true);
    if (!writer.isOpened())
        return false;
    const FrameRing& ring = of(size);
    for (int t = 0; t < frames; ++t)
        writer.write(ring.at(first + t));
    return true;
}
