#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// A photograph moved along a circle by exact sub-pixel shifts. Every frame is the picture
// resampled at the shift of its frame in double precision with the bicubic kernel of Keys
// (a = -0.5), the scene's border replicated, and rounded once to 8 bits: a shift of 0 gives the
// picture itself and a whole shift the picture moved by whole pixels, and shifts of any fraction
// are placed exactly (the imaging library's warps place pictures only to 1/32 px). The frames
// may also carry what a camera adds: Gaussian noise drawn anew for every frame before the
// rounding, a JPEG round trip of every frame, or motion blur, the frame averaged over positions
// along its step. Frames are 8-bit BGR.
class CircleSequence {
public:
    struct Circle {
        // Centre of the circle in the frames, in pixels.
        cv::Point2d centre;
        double radius = 40.0;
        // Frames per turn; the point starts right of the centre and turns clockwise on screen.
        int period = 600;
    };
    struct Camera {
        // Standard deviation of the noise in grey levels; 0 for none.
        double noiseSigma = 0.0;
        // Quality of the JPEG round trip (1 to 100); 0 for none.
        int jpegQuality = 0;
        // Positions averaged per frame, spread evenly over the step from half a frame before
        // to half a frame after, so that the blur is centred on the frame's own position.
        int blurPositions = 1;
    };

    // The picture (8-bit BGR) as the scene: the frames show it centred, cropped where it is
    // larger than they and the circle need, mirrored at its edges where it is smaller.
    CircleSequence(const cv::Mat& picture, cv::Size frameSize, const Circle& circle,
                   const Camera& camera, std::uint64_t seed);

    cv::Size getFrameSize() const { return frameSize; }
    // The circle's point in frame 0.
    cv::Point2d getStart() const;
    // Where the scene point shown at position in frame 0 is in frame t (a time between frames
    // allowed for the blur): moved by the circle's point against its start.
    cv::Point2d positionOf(cv::Point2d position, double t) const;
    // Renders frame t into frame (made 8-bit BGR of the frame size).
    void render(int t, cv::Mat& frame);

    // Adds weight times the picture (8-bit, 3 channels) sampled bicubically with its border
    // replicated, at (x + at.x, y + at.y) for every pixel (x, y) of sum (3 channels of double,
    // of its own size), in double precision.
    static void addShifted(const cv::Mat& picture, cv::Point2d at, double weight, cv::Mat& sum);

private:
    cv::Size frameSize;
    Circle circle;
    Camera camera;
    cv::RNG rng;
    // The picture with room for the circle on every side; frame 0 starts at (margin, margin).
    cv::Mat scene;
    int margin = 0;
    cv::Mat sum;
    cv::Mat noise;
    std::vector<unsigned char> encoded;
};
