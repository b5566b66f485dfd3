#include "process/tracking/AffineMatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The search stops when an update moves the key point by less than this (pixels) and the
// corners of the picture by little more; it gives up after maxIterations.
constexpr double stepLimit = 1e-3;
constexpr int maxIterations = 30;
// A warp that shrinks or grows the picture beyond this has lost the object.
constexpr double lowestScale = 0.25;
constexpr double highestScale = 4.0;
// A pixel whose residual exceeds this share of the key picture's standard deviation shows
// something else (a cover, a reflection) and does not count in the next iteration.
constexpr double outlierResidual = 0.5;
// ... or beyond this many times the residuals' median (three standard deviations of normal
// residuals), where that is more.
constexpr double medianSpread = 3.0 * 1.4826;
// A pixel counts only where every pixel within this distance along its row and its column
// counts too: within a cover, pixels whose value happens to lie near the picture's pass the
// residual's test, in patches of the texture's grain.
constexpr int coverReach = 2;
// The 99th percentile of the chi-square distribution of four degrees of freedom: a linear part
// closer to the identity than this (in its own uncertainty) is the identity within noise.
constexpr double identityChiSquare = 13.28;
// Below this share of counted pixels the search has too little to go on.
constexpr double leastCoverage = 0.2;

// The grey picture (8-bit) between its pixels, by bilinear interpolation, its edge pixels
// repeated beyond it. In double precision, so that the result does not depend on where the
// picture's origin lies: the library's warps round positions to a 32nd of a pixel.
float sampled(const cv::Mat& grey, double x, double y) {
    const double right = grey.cols - 1;
    const double bottom = grey.rows - 1;
    x = std::clamp(x, 0.0, right);
    y = std::clamp(y, 0.0, bottom);
    const int x0 = std::min(static_cast<int>(x), grey.cols - 2 < 0 ? 0 : grey.cols - 2);
    const int y0 = std::min(static_cast<int>(y), grey.rows - 2 < 0 ? 0 : grey.rows - 2);
    const int x1 = std::min(x0 + 1, grey.cols - 1);
    const int y1 = std::min(y0 + 1, grey.rows - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const unsigned char* top = grey.ptr<unsigned char>(y0);
    const unsigned char* under = grey.ptr<unsigned char>(y1);
    const double upper = top[x0] + fx * (top[x1] - top[x0]);
    const double lower = under[x0] + fx * (under[x1] - under[x0]);
    return static_cast<float>(upper + fy * (lower - upper));
}

// The uncertainty of the key point from the last iteration (getUncertainty). The last update was
// below the step limit, so its residuals are those of the result. The covariance of the
// parameters is the residual variance times the inverse of the Gauss-Newton matrix; the
// translation's block is in the key picture's coordinates, which the linear part takes into the
// frame's. The variance is taken from the median of the residuals' magnitudes over all count
// pixels (1.4826 times it is the standard deviation of normal residuals, over the count less the
// eight parameters fitted), not from the sum of
// squares of the counted ones: the count leaves out the largest residuals, which on a weak
// texture under much noise are noise too, and a cover over a part (up to half) of the picture
// moves the median little.
double residualVariance(double median, double count) {
    const double deviation = 1.4826 * median;
    return deviation * deviation * count / (count - 8.0);
}

double translationUncertainty(const cv::Matx66d& hessian, double median, double count,
                              const cv::Matx22d& linear, bool translationOnly) {
    cv::Matx66d inverse;
    if (!(count > 8.0) || !cv::invert(hessian, inverse, cv::DECOMP_CHOLESKY))
        return std::numeric_limits<double>::quiet_NaN();
    const double variance = residualVariance(median, count);
    cv::Matx22d block(inverse(4, 4), inverse(4, 5), inverse(5, 4), inverse(5, 5));
    // With the linear part held, the translation's own block of the matrix is inverted.
    if (translationOnly &&
        !cv::invert(cv::Matx22d(hessian(4, 4), hessian(4, 5), hessian(5, 4), hessian(5, 5)), block,
                    cv::DECOMP_CHOLESKY))
        return std::numeric_limits<double>::quiet_NaN();
    const cv::Matx22d covariance = linear * (variance * block) * linear.t();
    const double half = 0.5 * (covariance(0, 0) + covariance(1, 1));
    const double spread = std::hypot(0.5 * (covariance(0, 0) - covariance(1, 1)),
                                     0.5 * (covariance(0, 1) + covariance(1, 0)));
    const double largest = half + spread;
    return largest >= 0.0 ? std::sqrt(largest) : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double AffineMatch::Warp::rotation() const {
    return std::atan2(linear(0, 1) - linear(1, 0), linear(0, 0) + linear(1, 1)) * 180.0 / CV_PI;
}

double AffineMatch::Warp::scale() const {
    return std::sqrt(std::abs(cv::determinant(linear)));
}

void AffineMatch::take(const cv::Mat& grey, cv::Point origin, cv::Point2f point, int size) {
    set = false;
    side = size | 1;
    // One pixel more on each side for the central differences of the gradients.
    // The picture's pixels are the frame's own, not values between them: the picture lies on
    // the pixel grid and the key point within half a pixel of its middle.
    const cv::Point2f local = point - cv::Point2f(origin);
    const cv::Point2f nearest(static_cast<float>(cvRound(local.x)),
                              static_cast<float>(cvRound(local.y)));
    cv::getRectSubPix(grey, cv::Size(side + 2, side + 2), nearest, wide, CV_32F);
    centre = cv::Point2d((side - 1) / 2.0 + (local.x - nearest.x),
                         (side - 1) / 2.0 + (local.y - nearest.y));
    picture = wide(cv::Rect(1, 1, side, side));
    pictureMean = cv::mean(picture)[0];
    steepest.create(side * side, 6, CV_64F);
    cv::Matx66d hessian = cv::Matx66d::zeros();
    for (int y = 0; y < side; ++y) {
        const float* above = wide.ptr<float>(y);
        const float* row = wide.ptr<float>(y + 1);
        const float* below = wide.ptr<float>(y + 2);
        for (int x = 0; x < side; ++x) {
            const double gx = 0.5 * (row[x + 2] - row[x]);
            const double gy = 0.5 * (below[x + 1] - above[x + 1]);
            const double ux = x - centre.x;
            const double uy = y - centre.y;
            // The parameters: the linear part's columns (x, y of the first, then of the second)
            // and the translation.
            double* s = steepest.ptr<double>(y * side + x);
            s[0] = gx * ux;
            s[1] = gy * ux;
            s[2] = gx * uy;
            s[3] = gy * uy;
            s[4] = gx;
            s[5] = gy;
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    hessian(i, j) += s[i] * s[j];
        }
    }
    // A picture without texture has no warp to find.
    cv::Matx66d inverse;
    if (cv::determinant(hessian) <= 0.0 || !cv::invert(hessian, inverse, cv::DECOMP_CHOLESKY))
        return;
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(picture, mean, deviation);
    pictureDeviation = deviation[0];
    set = true;
}

void AffineMatch::sample(const cv::Mat& grey, cv::Point origin, const cv::Matx22d& a,
                         cv::Point2d t) {
    warped.create(side, side, CV_32F);
    for (int y = 0; y < side; ++y) {
        float* row = warped.ptr<float>(y);
        const double uy = y - centre.y;
        for (int x = 0; x < side; ++x) {
            const double ux = x - centre.x;
            row[x] = sampled(grey, t.x - origin.x + a(0, 0) * ux + a(0, 1) * uy,
                             t.y - origin.y + a(1, 0) * ux + a(1, 1) * uy);
        }
    }
}

bool AffineMatch::isIdentityWithinNoise(const cv::Matx22d& a, const Fit& fit, double count) {
    cv::Matx66d inverse;
    if (!(count > 8.0) || !cv::invert(fit.hessian, inverse, cv::DECOMP_CHOLESKY))
        return false;
    const double variance = residualVariance(fit.median, count);
    // The linear part's parameters in the search's order and their covariance; the test is the
    // squared Mahalanobis distance from the identity against the 99th percentile of the
    // chi-square distribution of four degrees of freedom.
    const cv::Vec4d off(a(0, 0) - 1.0, a(1, 0), a(0, 1), a(1, 1) - 1.0);
    cv::Matx44d covariance;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            covariance(i, j) = variance * inverse(i, j);
    cv::Matx44d information;
    if (!(variance > 0.0) || !cv::invert(covariance, information, cv::DECOMP_CHOLESKY))
        return variance == 0.0 && off == cv::Vec4d::all(0.0);
    return (off.t() * information * off)(0) < identityChiSquare;
}

void AffineMatch::erodeCounted() {
    // A minimum filter along the rows, then along the columns, of the counted pixels.
    eroded.resize(counted.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char all = 1;
            for (int i = std::max(0, x - coverReach); i <= std::min(side - 1, x + coverReach); ++i)
                all &= counted[static_cast<std::size_t>(y) * side + i];
            eroded[static_cast<std::size_t>(y) * side + x] = all;
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char all = 1;
            for (int j = std::max(0, y - coverReach); j <= std::min(side - 1, y + coverReach); ++j)
                all &= eroded[static_cast<std::size_t>(j) * side + x];
            counted[static_cast<std::size_t>(y) * side + x] = all;
        }
}

bool AffineMatch::search(const cv::Mat& grey, cv::Point origin, bool translationOnly,
                         cv::Matx22d& a, cv::Point2d& t, Fit& fit) {
    counted.assign(static_cast<std::size_t>(side) * side, 1);
    errors.create(side, side, CV_32F);
    const double count = static_cast<double>(side) * side;
    bool converged = false;
    double keySquares = 0.0;
    double product = 0.0;
    double frameSquares = 0.0;
    double warpedMean = 0.0;
    double keyMean = pictureMean;
    cv::Matx66d& lastHessian = fit.hessian;
    double& residualMedian = fit.median;
    double& coverage = fit.coverage;
    double inliers = 0.0;
    for (int iteration = 0; iteration < maxIterations && !converged; ++iteration) {
        sample(grey, origin, a, t);
        // Brightness and contrast of the frame fitted to the picture's by least squares, over
        // the pixels that the last iteration counted.
        double keySum = 0.0;
        double frameSum = 0.0;
        double n = 0.0;
        for (int y = 0; y < side; ++y) {
            const float* key = picture.ptr<float>(y);
            const float* frame = warped.ptr<float>(y);
            const unsigned char* use = counted.data() + static_cast<std::size_t>(y) * side;
            for (int x = 0; x < side; ++x)
                if (use[x]) {
                    keySum += key[x];
                    frameSum += frame[x];
                    ++n;
                }
        }
        if (n < 1.0)
            return false;
        keyMean = keySum / n;
        warpedMean = frameSum / n;
        product = 0.0;
        keySquares = 0.0;
        frameSquares = 0.0;
        for (int y = 0; y < side; ++y) {
            const float* key = picture.ptr<float>(y);
            const float* frame = warped.ptr<float>(y);
            const unsigned char* use = counted.data() + static_cast<std::size_t>(y) * side;
            for (int x = 0; x < side; ++x)
                if (use[x]) {
                    const double k = key[x] - keyMean;
                    const double f = frame[x] - warpedMean;
                    product += k * f;
                    keySquares += k * k;
                    frameSquares += f * f;
                }
        }
        const double flat = 1e-4 * n;
        if (keySquares < flat || frameSquares < flat)
            return false;
        const double gain = product / frameSquares;
        // The Gauss-Newton step over the pixels the warp explains; the others (a cover over
        // part of the picture) are left out, so that they do not pull the warp.
        double limit = outlierResidual * pictureDeviation;
        for (int y = 0; y < side; ++y) {
            const float* key = picture.ptr<float>(y);
            const float* frame = warped.ptr<float>(y);
            float* residual = errors.ptr<float>(y);
            for (int x = 0; x < side; ++x)
                residual[x] =
                    static_cast<float>(gain * (frame[x] - warpedMean) - (key[x] - keyMean));
        }
        // While the warp is still far off, the residuals are large all over: the limit grows
        // with their median, so that only what stands out of the rest is left out.
        magnitudes.resize(static_cast<std::size_t>(side) * side);
        for (int y = 0; y < side; ++y) {
            const float* residual = errors.ptr<float>(y);
            for (int x = 0; x < side; ++x)
                magnitudes[static_cast<std::size_t>(y) * side + x] = std::abs(residual[x]);
        }
        const auto middle = magnitudes.begin() + magnitudes.size() / 2;
        std::nth_element(magnitudes.begin(), middle, magnitudes.end());
        residualMedian = *middle;
        limit = std::max(limit, medianSpread * *middle);
        for (int y = 0; y < side; ++y) {
            const float* residual = errors.ptr<float>(y);
            unsigned char* use = counted.data() + static_cast<std::size_t>(y) * side;
            for (int x = 0; x < side; ++x)
                use[x] = std::abs(residual[x]) <= limit;
        }
        erodeCounted();
        cv::Matx66d hessian = cv::Matx66d::zeros();
        cv::Vec6d b = cv::Vec6d::all(0.0);
        inliers = 0.0;
        for (int y = 0; y < side; ++y) {
            const float* residual = errors.ptr<float>(y);
            const unsigned char* use = counted.data() + static_cast<std::size_t>(y) * side;
            for (int x = 0; x < side; ++x) {
                if (!use[x])
                    continue;
                ++inliers;
                const double* s = steepest.ptr<double>(y * side + x);
                for (int i = 0; i < 6; ++i) {
                    b[i] += s[i] * residual[x];
                    for (int j = i; j < 6; ++j)
                        hessian(i, j) += s[i] * s[j];
                }
            }
        }
        coverage = inliers / count;
        if (coverage < leastCoverage)
            return false;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < i; ++j)
                hessian(i, j) = hessian(j, i);
        lastHessian = hessian;
        cv::Vec6d d = cv::Vec6d::all(0.0);
        if (translationOnly) {
            // The linear part stays: the translation's block alone.
            const cv::Matx22d block(hessian(4, 4), hessian(4, 5), hessian(5, 4), hessian(5, 5));
            cv::Vec2d shift;
            if (!cv::solve(block, cv::Vec2d(b[4], b[5]), shift, cv::DECOMP_CHOLESKY))
                return false;
            d[4] = shift[0];
            d[5] = shift[1];
        } else if (!cv::solve(hessian, b, d, cv::DECOMP_CHOLESKY))
            return false;
        // The inverse of the update's warp, composed after the current one.
        const cv::Matx22d da(1.0 + d[0], d[2], d[1], 1.0 + d[3]);
        const cv::Matx22d inverse = da.inv();
        const cv::Vec2d shift = inverse * cv::Vec2d(-d[4], -d[5]);
        t += cv::Point2d(a(0, 0) * shift[0] + a(0, 1) * shift[1],
                         a(1, 0) * shift[0] + a(1, 1) * shift[1]);
        a = a * inverse;
        const double corner =
            (side - 1) / 2.0 * (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]) + std::abs(d[3]));
        converged = std::hypot(d[4], d[5]) < stepLimit && corner < 10 * stepLimit;
        const double scale = std::sqrt(std::abs(cv::determinant(a)));
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !(scale > lowestScale) ||
            !(scale < highestScale))
            return false;
    }
    return true;
}

bool AffineMatch::align(const cv::Mat& grey, cv::Point origin, Warp& warp, double& match,
                        double& coverage) {
    match = 0.0;
    coverage = 0.0;
    uncertainty = std::numeric_limits<double>::quiet_NaN();
    if (!set)
        return false;
    const double count = static_cast<double>(side) * side;
    cv::Matx22d a = warp.linear;
    cv::Point2d t = warp.point;
    Fit fit;
    if (!search(grey, origin, false, a, t, fit))
        return false;
    bool translationOnly = false;
    // A warp whose linear part is the identity within its own uncertainty has found no turn, no
    // growth and no shear, only noise: the four parameters more than the translation then add
    // their noise to the point's. The search is run again from the result with the linear part
    // the identity and the translation alone free, and kept where it converges; the picture is
    // sampled again at the warp kept.
    if (isIdentityWithinNoise(a, fit, count)) {
        cv::Matx22d still = cv::Matx22d::eye();
        cv::Point2d at = t;
        Fit fixed;
        if (search(grey, origin, true, still, at, fixed)) {
            a = still;
            t = at;
            fit = fixed;
            translationOnly = true;
        }
        sample(grey, origin, a, t);
    }
    coverage = fit.coverage;
    // The match of the whole picture, the pixels left out included.
    double all = 0.0;
    double keyAll = 0.0;
    double frameAll = 0.0;
    const double frameMean = cv::mean(warped)[0];
    for (int y = 0; y < side; ++y) {
        const float* key = picture.ptr<float>(y);
        const float* frame = warped.ptr<float>(y);
        for (int x = 0; x < side; ++x) {
            const double k = key[x] - pictureMean;
            const double f = frame[x] - frameMean;
            all += k * f;
            keyAll += k * k;
            frameAll += f * f;
        }
    }
    if (!(keyAll > 0.0 && frameAll > 0.0))
        return false;
    match = all / std::sqrt(keyAll * frameAll);
    uncertainty = translationUncertainty(fit.hessian, fit.median, count, a, translationOnly);
    warp.linear = a;
    warp.point = t;
    return true;
}
