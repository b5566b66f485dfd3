#pragma once

#include "imaging/Image.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <utility>

// Frames that show a source picture moved by known sub-pixel offsets, cut from its middle so
// that no border comes into view.
class MovingTexture {
public:
    // A seeded three-channel texture: uniform noise smoothed so that every window holds
    // gradients, stretched to the full 8-bit range.
    static cv::Mat texture(int width, int height, std::uint64_t seed, double sigma = 2.0) {
        cv::RNG rng(seed);
        cv::Mat noise(height, width, CV_32FC3);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::GaussianBlur(noise, noise, cv::Size(), sigma);
        cv::Mat picture;
        cv::normalize(noise, noise, 0.0, 255.0, cv::NORM_MINMAX);
        noise.convertTo(picture, CV_8UC3);
        return picture;
    }

    // Frames of the given size; the frame of offset (0, 0) shows the source from (margin,
    // margin) on.
    MovingTexture(cv::Mat source, cv::Size size, int margin)
        : source(std::move(source)), size(size), margin(margin) {}

    // The picture's content appears moved by offset (x to the right, y downwards).
    Image frame(cv::Point2d offset) const {
        const cv::Matx23d shift(1, 0, offset.x - margin, 0, 1, offset.y - margin);
        cv::Mat picture;
        cv::warpAffine(source, picture, shift, size, cv::INTER_LANCZOS4, cv::BORDER_REFLECT_101);
        return Image(picture);
    }

private:
    cv::Mat source;
    cv::Size size;
    int margin;
};
