#pragma once

#include "process/tracking/AffineMatch.h"

#include <opencv2/core.hpp>

#include <limits>
#include <vector>

// The picture a followed point is measured against: the part around the point of level 0 of a
// frame's pyramid (the grey picture and its derivatives, with the border pixels around the part),
// the point's position and a small square grid of points around it, symmetric about the point. Each
// frame the grid is searched from the key frame into the frame, starting from where a predicted
// displacement puts it, so that the error of the result does not depend on how many frames lie
// between the two; and the window around the result is compared with the key frame's window around
// the point. The grid's displacements, not the point's alone, tell where the point went: when the
// object turns, one window's search is pulled aside by its texture, while the grid's median is not.
class KeyFrame {
public:
    // Whether a key frame is held: after take(), unless the point lay outside the picture.
    bool isSet() const { return set; }
    // Forgets the key frame.
    void clear() { set = false; }
    // Side of the grid in points.
    static constexpr int gridSide = 7;

    // Takes the part around the point of level 0 of the pyramid (as Tracker builds it: grey
    // picture and derivatives, each with a border of at least the window) as the key frame, with a
    // grid that spans spread pixels (a single point for less than a pixel); the window is the side
    // of the search window and of the compared windows. The pyramid covers the frame from origin
    // on, and all points here are in the frame's coordinates, so that the key frame and the frames
    // searched may cover different parts of the frame. Without a key frame the search finds nothing
    // and the match is 0.
    void take(const std::vector<cv::Mat>& pyramid, cv::Point origin, cv::Point2f point,
              cv::Size window, unsigned spread);
    // The window the key frame was taken with.
    cv::Size getWindow() const { return window; }
    cv::Point2f getPoint() const { return point; }

    // Searches the grid in level 0 of the pyramid (covering the frame from origin on), each point
    // from where the displacement of the key point to prediction puts it, with the given stopping
    // rule. Fills displacements with those of the grid points the library finds (from the key
    // frame to the frame).
    void search(const std::vector<cv::Mat>& pyramid, cv::Point origin, cv::Point2f prediction,
                const cv::TermCriteria& criteria, std::vector<cv::Point2f>& displacements);
    // The normalised cross-correlation of the key frame's window around its point and the window
    // of the grey picture (covering the frame from origin on) around at, both sampled between
    // pixels: 1 for the same look, also under a change of brightness and contrast, 0 where either
    // window is flat.
    double match(const cv::Mat& grey, cv::Point origin, cv::Point2f at);
    // The standard uncertainty (pixels) of the position of the last match(): the variance of the
    // two windows' difference after the fit of brightness and contrast (over the pixels less the
    // four parameters: two of the shift, brightness and contrast) times the inverse of the key
    // window's gradient structure tensor (J^T J, central differences within the window), the
    // square root of its larger eigenvalue, the uncertainty along the worst direction. NaN where
    // the key window has no gradient in some direction or match() found a window flat.
    double getUncertainty() const { return uncertainty; }
    // The uncertainty of the last align() (AffineMatch::getUncertainty).
    double getAlignUncertainty() const { return affine.getUncertainty(); }
    // Refines the warp of the key frame's picture into level 0 of a pyramid (the grey picture,
    // covering the frame from origin on), from the given warp on (AffineMatch::align).
    bool align(const cv::Mat& grey, cv::Point origin, AffineMatch::Warp& warp, double& match,
               double& coverage) {
        return affine.align(grey, origin, warp, match, coverage);
    }
    // Whether the key frame's picture has texture to align and to look for.
    bool hasPicture() const { return set && affine.isSet(); }
    // The square picture around the key point (32-bit float, odd side, the frame's pixels).
    const cv::Mat& getPicture() const { return affine.getPicture(); }
    // Where the key point lies in the picture.
    cv::Point2d getPictureCentre() const { return affine.getCentre(); }

private:
    bool set = false;
    cv::Size window;
    cv::Point2f point;
    // Where the copied part lies in the frame.
    cv::Point2f origin;
    // The copied pictures with their borders, and the views of them that the search reads.
    cv::Mat greyBuffer;
    cv::Mat derivativeBuffer;
    std::vector<cv::Mat> level;
    cv::Mat keyWindow;
    double uncertainty = std::numeric_limits<double>::quiet_NaN();
    AffineMatch affine;
    // Work areas of a frame, kept so that a frame allocates nothing.
    cv::Mat frameWindow;
    std::vector<cv::Mat> searched;
    std::vector<cv::Point2f> from;
    std::vector<cv::Point2f> to;
    std::vector<unsigned char> status;
};
