#include "bench/SyntheticSequence.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Detail of the texture, in frame pixels: the standard deviation of the smoothing.
constexpr double textureSmoothing = 2.0;
// Mean and standard deviation of every colour channel of the texture, in grey levels.
constexpr double textureMean = 128.0;
constexpr double textureContrast = 40.0;

} // namespace

SyntheticSequence::SyntheticSequence(cv::Size frameSize, const Path& path, double noiseSigma,
                                     std::uint64_t seed, int oversampling)
    : frameSize(frameSize), path(path), noiseSigma(noiseSigma), oversampling(oversampling),
      rng(seed) {
    if (frameSize.width <= 0 || frameSize.height <= 0 || oversampling < 1 || path.frames < 1)
        throw std::invalid_argument("SyntheticSequence - invalid frame size, plan or oversampling");
    const double pi = std::acos(-1.0);
    const double speed = std::hypot(path.velocity.x, path.velocity.y);
    const double start = std::atan2(path.velocity.y, path.velocity.x);
    const double radius = speed * path.turnPeriod / (2.0 * pi);
    offsets.reserve(path.frames);
    for (int t = 0; t < path.frames; ++t) {
        cv::Point2d position = path.velocity * t;
        if (path.motion == Motion::ChangingDirection) {
            // The integral of a velocity of fixed length whose angle grows evenly.
            const double angle = start + 2.0 * pi * t / path.turnPeriod;
            position = cv::Point2d(radius * (std::sin(angle) - std::sin(start)),
                                   radius * (std::cos(start) - std::cos(angle)));
        }
        offsets.emplace_back(static_cast<int>(std::lround(position.x * oversampling)),
                             static_cast<int>(std::lround(position.y * oversampling)));
        lowest =
            cv::Point(std::min(lowest.x, offsets.back().x), std::min(lowest.y, offsets.back().y));
        highest =
            cv::Point(std::max(highest.x, offsets.back().x), std::max(highest.y, offsets.back().y));
    }
}

SyntheticSequence SyntheticSequence::texture(cv::Size frameSize, const Path& path,
                                             double noiseSigma, std::uint64_t seed,
                                             int oversampling) {
    SyntheticSequence sequence(frameSize, path, noiseSigma, seed, oversampling);
    // The texture is made at the frames' scale and enlarged: smoothing the fine picture itself
    // would cost oversampling^2 times as much for the same scene.
    const cv::Point extent = sequence.highest - sequence.lowest;
    const cv::Size coarse(frameSize.width + extent.x / oversampling + 2,
                          frameSize.height + extent.y / oversampling + 2);
    cv::Mat noise(coarse, CV_32FC3);
    sequence.rng.fill(noise, cv::RNG::UNIFORM, 0.0, 255.0);
    cv::GaussianBlur(noise, noise, cv::Size(), textureSmoothing);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(noise, mean, deviation);
    std::vector<cv::Mat> channels;
    cv::split(noise, channels);
    for (int c = 0; c < 3; ++c)
        channels[c].convertTo(channels[c], CV_8U, textureContrast / deviation[c],
                              textureMean - mean[c] * textureContrast / deviation[c]);
    cv::Mat coarseScene;
    cv::merge(channels, coarseScene);
    cv::Mat fine;
    cv::resize(coarseScene, fine, cv::Size(), oversampling, oversampling, cv::INTER_CUBIC);
    sequence.setScene(fine);
    return sequence;
}

SyntheticSequence SyntheticSequence::photograph(const cv::Mat& picture, cv::Size frameSize,
                                                const Path& path, double noiseSigma,
                                                std::uint64_t seed, int oversampling) {
    SyntheticSequence sequence(frameSize, path, noiseSigma, seed, oversampling);
    if (picture.type() != CV_8UC3)
        throw std::invalid_argument("SyntheticSequence::photograph - picture is not 8-bit BGR");
    cv::Mat fine;
    cv::resize(picture, fine, cv::Size(), oversampling, oversampling, cv::INTER_CUBIC);
    sequence.setScene(fine);
    return sequence;
}

void SyntheticSequence::setScene(cv::Mat fineScene) {
    const cv::Point extent = highest - lowest;
    if (fineScene.cols < frameSize.width * oversampling + extent.x ||
        fineScene.rows < frameSize.height * oversampling + extent.y)
        throw std::invalid_argument("SyntheticSequence - frames and path do not fit the scene");
    // Every frame pixel is the mean of the block of fine pixels whose top-left corner it lies
    // on: the block means are taken once here, so that a frame only picks every
    // oversampling-th of them.
    cv::boxFilter(fineScene, scene, -1, cv::Size(oversampling, oversampling), cv::Point(0, 0), true,
                  cv::BORDER_REPLICATE);
}

int SyntheticSequence::planned(int t) const {
    if (path.frames == 1)
        return 0;
    const int period = 2 * (path.frames - 1);
    const int phase = t % period;
    return phase < path.frames ? phase : period - phase;
}

cv::Point SyntheticSequence::fineOffset(int t) const {
    return offsets[planned(t)];
}

cv::Point2d SyntheticSequence::getOffset(int t) const {
    const cv::Point fine = fineOffset(t);
    return cv::Point2d(fine.x, fine.y) / oversampling;
}

bool SyntheticSequence::changesLook() const {
    return path.turnPerFrame != 0.0 || path.finalScale != 1.0;
}

cv::Matx22d SyntheticSequence::lookOf(int t) const {
    const int p = planned(t);
    const double angle = path.turnPerFrame * p * std::acos(-1.0) / 180.0;
    const double growth =
        path.frames > 1 ? 1.0 + (path.finalScale - 1.0) * p / (path.frames - 1) : 1.0;
    return cv::Matx22d(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle)) *
           growth;
}

cv::Point2d SyntheticSequence::positionOf(cv::Point2d position, int t) const {
    const cv::Point2d centre(frameSize.width / 2.0, frameSize.height / 2.0);
    const cv::Vec2d turned = lookOf(t) * cv::Vec2d(position.x - centre.x, position.y - centre.y);
    return centre + cv::Point2d(turned[0], turned[1]) + getOffset(t);
}

void SyntheticSequence::render(int t, cv::Mat& frame) {
    // A scene point at fine position s shows at frame position (s - corner) / oversampling: a
    // corner that moves back by the offset moves the scene forward by it.
    const cv::Point offset = fineOffset(t);
    if (changesLook()) {
        // Frame pixel x shows the frame-0 position centre + look^-1 (x - offset - centre), and
        // frame-0 position y is fine pixel highest + oversampling y; the parts of the frame that
        // turn out of the scene show it mirrored.
        const cv::Point2d centre(frameSize.width / 2.0, frameSize.height / 2.0);
        const cv::Matx22d back = lookOf(t).inv() * oversampling;
        const cv::Point2d shift = getOffset(t) + centre;
        const cv::Vec2d start = back * cv::Vec2d(-shift.x, -shift.y);
        const cv::Matx23d toScene(back(0, 0), back(0, 1),
                                  highest.x + oversampling * centre.x + start[0], back(1, 0),
                                  back(1, 1), highest.y + oversampling * centre.y + start[1]);
        cv::warpAffine(scene, frame, toScene, frameSize, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REFLECT_101);
    } else {
        const cv::Rect window(highest.x - offset.x, highest.y - offset.y,
                              frameSize.width * oversampling, frameSize.height * oversampling);
        // With a whole scale factor the nearest neighbour of frame pixel x is fine pixel
        // x * oversampling.
        cv::resize(scene(window), frame, frameSize, 0.0, 0.0, cv::INTER_NEAREST);
    }
    if (path.brightnessAmplitude != 0.0) {
        const double phase =
            path.frames > 1 ? 2.0 * std::acos(-1.0) * planned(t) / (path.frames - 1) : 0.0;
        frame.convertTo(frame, -1, 1.0 + path.brightnessAmplitude * std::sin(phase));
    }
    if (noiseSigma > 0.0) {
        frame.convertTo(noisy, CV_32F);
        noise.create(noisy.size(), noisy.type());
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        noisy += noise;
        noisy.convertTo(frame, CV_8U);
    }
}
