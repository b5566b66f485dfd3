#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// A camera looking at a flat scene that moves by known sub-pixel offsets. The scene is held as a
// picture `oversampling` times finer than the frames, and each frame pixel is the mean of a
// block of oversampling x oversampling scene pixels, as a camera pixel integrates the light that
// falls on it. Moving the scene by one fine pixel therefore moves it by exactly
// 1 / oversampling frame pixels, and the offset of every frame is known exactly. Frames are
// 8-bit BGR; with a noise level above 0, Gaussian noise of that standard deviation (grey levels)
// is added anew to every frame.
//
// The scene may also change its look: turn and grow about the frame's centre, and change its
// brightness. Such frames sample the fine scene between its pixels (bilinear interpolation), and
// the truth is where the turn, the growth and the offset take a point of frame 0.
class SyntheticSequence {
public:
    enum class Motion {
        // A straight path at a fixed velocity.
        ConstantVelocity,
        // A fixed speed whose direction turns by a full circle every `turnPeriod` frames.
        ChangingDirection
    };

    struct Path {
        Motion motion = Motion::ConstantVelocity;
        // Pixels per frame: the velocity of ConstantVelocity; for ChangingDirection its length
        // is the speed and its direction the direction of the first frame.
        cv::Point2d velocity{0.23, 0.17};
        int turnPeriod = 200;
        // Frames the path is planned for; later frames repeat the path backwards and forwards.
        int frames = 1000;
        // The scene turns by this many degrees per planned frame about the frame's centre.
        double turnPerFrame = 0.0;
        // The scene grows evenly to this size at the last planned frame, about the centre.
        double finalScale = 1.0;
        // The brightness rises by this share, falls back, falls by it and comes back over the
        // planned frames.
        double brightnessAmplitude = 0.0;
    };

    // A scene of noise from a generator seeded with seed, smoothed at the frames' scale by a
    // Gaussian of 2 pixels: the frames show a colour texture with a mean of 128 and a standard
    // deviation of 40 grey levels in each channel.
    static SyntheticSequence texture(cv::Size frameSize, const Path& path, double noiseSigma,
                                     std::uint64_t seed, int oversampling = 4);
    // The picture (8-bit BGR) as the scene, enlarged oversampling times by cubic interpolation,
    // so that the frames show it at its own scale; frameSize plus the extent of the path must fit
    // into the picture (std::invalid_argument otherwise).
    static SyntheticSequence photograph(const cv::Mat& picture, cv::Size frameSize,
                                        const Path& path, double noiseSigma, std::uint64_t seed,
                                        int oversampling = 4);

    cv::Size getFrameSize() const { return frameSize; }
    int getOversampling() const { return oversampling; }
    // The planned frame that frame t shows: t itself within the plan, after it the path runs
    // backwards to frame 0, forwards again, and so on, so the motion never jumps.
    int planned(int t) const;
    // Offset of the scene in frame t against frame 0, in frame pixels: a multiple of
    // 1 / oversampling, the path rounded to the nearest fine pixel.
    cv::Point2d getOffset(int t) const;
    // Where the scene point shown at position in frame 0 is in frame t.
    cv::Point2d positionOf(cv::Point2d position, int t) const;
    // Renders frame t into frame (made 8-bit BGR of the frame size).
    void render(int t, cv::Mat& frame);

private:
    SyntheticSequence(cv::Size frameSize, const Path& path, double noiseSigma, std::uint64_t seed,
                      int oversampling);
    // The path's position in frame t, in fine scene pixels.
    cv::Point fineOffset(int t) const;
    bool changesLook() const;
    // The turn and growth of frame t: the matrix that takes a frame-0 position, taken from the
    // frame's centre, to its position in frame t (before the offset).
    cv::Matx22d lookOf(int t) const;
    void setScene(cv::Mat fineScene);

    cv::Size frameSize;
    Path path;
    double noiseSigma;
    int oversampling;
    cv::RNG rng;
    // Fine offsets of the planned frames and their bounds.
    std::vector<cv::Point> offsets;
    cv::Point lowest;
    cv::Point highest;
    // The fine scene, each pixel the mean of the block of the frame pixel that starts there.
    cv::Mat scene;
    cv::Mat noisy;
    cv::Mat noise;
};
