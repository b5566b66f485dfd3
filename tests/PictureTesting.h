#pragma once

// Pictures for tests, made from seeds so that every run sees the same pixels, and the
// comparisons the tests make between pictures.

#include "imaging/Image.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace picture_testing {

// The colour figures are drawn in, and the background of blackPicture.
inline const cv::Vec3b green(0, 255, 0);
inline const cv::Vec3b black(0, 0, 0);

// A three-channel picture of 8-bit zeros.
inline Image blackPicture(int width, int height) {
    Image image(width, height, 3, 0);
    image.get().setTo(cv::Scalar::all(0));
    return image;
}

// Uniform 8-bit noise lightly smoothed: structure for thresholds, edges and morphology to work
// on, and every pixel different from its neighbours.
inline Image syntheticFrame(int width, int height, int channels, std::uint64_t seed = 7) {
    Image image(width, height, channels, 0);
    cv::RNG rng(seed);
    rng.fill(image.get(), cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(image.get(), image.get(), cv::Size(5, 5), 1.5);
    return image;
}

// A smooth colour texture, different for every index, stretched to the full 8-bit range.
// Measured on 64 x 48 pictures: JPEG at the library's default quality stays within a mean
// absolute difference of 3.5 of it, MJPG within 4.4, while two textures of different indices
// differ by 46 or more.
inline Image smoothTexture(int index, int channels = 3, int width = 64, int height = 48) {
    cv::RNG rng(1234 + index);
    cv::Mat noise(height, width, CV_8UC(channels));
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 6);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    return Image(noise);
}

// The largest difference of two pixel values: 0 for equal pictures.
inline double maxDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_INF);
}

// The mean absolute difference over every pixel value, for pictures through lossy codecs.
inline double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total() * a.channels());
}

// One channel of a picture, as a picture of its own.
inline cv::Mat channelOf(const cv::Mat& mat, int index) {
    cv::Mat single;
    cv::extractChannel(mat, single, index);
    return single;
}

} // namespace picture_testing
