#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Frames of a moving synthetic texture rendered beforehand, so that timed runs measure the
// frame path alone. Frame t of a run shows the rendered frames forwards, then backwards, and so
// on: the motion turns at the ends but never jumps.
class FrameRing {
public:
    // count frames of the given size, the texture moving by velocity pixels per frame (on a
    // half-pixel grid).
    FrameRing(cv::Size size, int count, cv::Point2d velocity);

    const cv::Mat& at(long t) const;

    // The ring of frames of that size, made on first use with 16 frames and a brisk motion of
    // (1.3, 0.7) pixels per frame, and shared by every run of that size.
    static const FrameRing& of(cv::Size size);

    // Writes frames frames of the ring of that size, from frame first on, to file as a video of
    // rate frames a second: H.264 through FFmpeg, else MJPG. False if no writer opens the file.
    static bool writeVideo(const std::string& file, cv::Size size, double rate, bool h264,
                           int frames, long first = 0);

private:
    std::vector<cv::Mat> frames;
};
