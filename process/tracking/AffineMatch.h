#pragma once

#include <opencv2/core.hpp>

#include <limits>
#include <vector>

// A square picture around a key point and its match into other frames under an affine warp:
// an inverse-compositional Gauss-Newton search (the template's gradients and steepest-descent
// images are computed once, when the picture is taken), with the frame's brightness and contrast
// fitted to the template's in every iteration and the pixels the warp cannot explain left out. The
// warp takes a template position u, taken from the key point, to linear * u + point in the frame,
// so the warped key point is where the key point went and the linear part tells how the object
// turned and grew.
class AffineMatch {
public:
    // The warp of the key picture into a frame.
    struct Warp {
        cv::Matx22d linear = cv::Matx22d::eye();
        cv::Point2d point;
        // The turn (degrees, counter-clockwise in the picture's y-down coordinates) and the
        // uniform scale that the linear part holds.
        double rotation() const;
        double scale() const;
    };

    bool isSet() const { return set; }
    void clear() { set = false; }
    // Takes the side x side picture (side made odd) of the grey picture's pixels (8-bit,
    // covering the frame from origin on) around point, and precomputes the search.
    void take(const cv::Mat& grey, cv::Point origin, cv::Point2f point, int side);
    // The picture taken (32-bit float) and where the key point lies in it: within half a pixel
    // of its middle, the picture being the frame's pixels around the key point.
    const cv::Mat& getPicture() const { return picture; }
    cv::Point2d getCentre() const { return centre; }

    // Refines warp (given as the starting warp) so that the grey picture (covering the frame
    // from origin on) warped back matches the key picture, from the starting warp on. True when
    // the search kept a finite warp of a plausible scale (a quarter to four times) on a picture
    // with texture; the warp is then the result and match the normalised cross-correlation of
    // the warped frame with the key picture (1 for the same look).
    // Coverage is the share of the picture's pixels the warp explains (their residual within
    // half the picture's standard deviation after the fit of brightness and contrast, and so
    // their neighbours' within two pixels): 1 for
    // the same look, lower where something covers part of the object; while the warp is far
    // off, the limit grows with the residuals' median. The search counts only those pixels.
    // Where the linear part found is the identity within its uncertainty, the translation alone
    // is searched again from the result with the linear part the identity, and that warp is the
    // result where it converges.
    bool align(const cv::Mat& grey, cv::Point origin, Warp& warp, double& match, double& coverage);
    // The standard uncertainty (pixels) of the warped key point that the last successful align()
    // found: the residual variance (from the median of the residuals' magnitudes over all pixels,
    // for their count less the eight parameters fitted: six of the warp, brightness and contrast)
    // times the inverse of the Gauss-Newton matrix of the key picture's gradients over the
    // counted pixels; of its translation block, taken into
    // the frame by the warp's linear part, the square root of the larger eigenvalue, the
    // uncertainty along the worst direction. NaN before a successful align().
    // It is the noise's part of the error, not the interpolation's between pixels; where the
    // noise's own gradients rival the texture's (a weak texture under much noise) it comes out
    // low, since they add to the gradient matrix.
    double getUncertainty() const { return uncertainty; }

private:
    // What a search leaves for the uncertainty: its last Gauss-Newton matrix over the counted
    // pixels, the median of all residuals' magnitudes, and the coverage.
    struct Fit {
        cv::Matx66d hessian = cv::Matx66d::zeros();
        double median = 0.0;
        double coverage = 0.0;
    };
    // The Gauss-Newton search from the warp (a, t) on, all six parameters or (translationOnly)
    // the translation alone; false where it fails (align's conditions).
    bool search(const cv::Mat& grey, cv::Point origin, bool translationOnly, cv::Matx22d& a,
                cv::Point2d& t, Fit& fit);
    // The frame sampled at the warped picture positions, into warped.
    void sample(const cv::Mat& grey, cv::Point origin, const cv::Matx22d& a, cv::Point2d t);
    // Whether the linear part is the identity within the uncertainty the fit gives it.
    static bool isIdentityWithinNoise(const cv::Matx22d& a, const Fit& fit, double count);
    // Leaves out the counted pixels next to those left out.
    void erodeCounted();

    bool set = false;
    int side = 0;
    cv::Point2d centre;
    // The picture is the middle of the wide one, which has a pixel more on each side.
    cv::Mat wide;
    cv::Mat picture;
    // One row of six steepest-descent values per pixel.
    cv::Mat steepest;
    double pictureMean = 0.0;
    double pictureDeviation = 0.0;
    double uncertainty = std::numeric_limits<double>::quiet_NaN();
    // Work areas of a frame.
    cv::Mat warped;
    std::vector<unsigned char> counted;
    std::vector<unsigned char> eroded;
    cv::Mat errors;
    std::vector<float> magnitudes;
};
