#include "process/tracking/AffineMatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The search stops when an update moves the key point by less than this (pixels) and the
// corners of the picture by little more; it gives up after maxIterations.
constexpr double stepLimit = 1e-3;
constexpr int maxIterations = 30;
// A warp that shrinks or grows the picture beyond this has lost the object.
constexpr double lowestScale = 0.25;
constexpr double highestScale = 4.0;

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
    cv::getRectSubPix(grey, cv::Size(side + 2, side + 2), point - cv::Point2f(origin), wide,
                      CV_32F);
    picture = wide(cv::Rect(1, 1, side, side));
    pictureMean = cv::mean(picture)[0];
    steepest.create(side * side, 6, CV_64F);
    const double centre = (side - 1) / 2.0;
    cv::Matx66d hessian = cv::Matx66d::zeros();
    for (int y = 0; y < side; ++y) {
        const float* above = wide.ptr<float>(y);
        const float* row = wide.ptr<float>(y + 1);
        const float* below = wide.ptr<float>(y + 2);
        for (int x = 0; x < side; ++x) {
            const double gx = 0.5 * (row[x + 2] - row[x]);
            const double gy = 0.5 * (below[x + 1] - above[x + 1]);
            const double ux = x - centre;
            const double uy = y - centre;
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
    if (cv::determinant(hessian) <= 0.0 ||
        !cv::invert(hessian, inverseHessian, cv::DECOMP_CHOLESKY))
        return;
    set = true;
}

bool AffineMatch::align(const cv::Mat& grey, cv::Point origin, Warp& warp, double& match) {
    match = 0.0;
    if (!set)
        return false;
    const double centre = (side - 1) / 2.0;
    const double count = static_cast<double>(side) * side;
    cv::Matx22d a = warp.linear;
    cv::Point2d t = warp.point;
    bool converged = false;
    double keySquares = 0.0;
    double product = 0.0;
    double frameSquares = 0.0;
    for (int iteration = 0; iteration < maxIterations && !converged; ++iteration) {
        // The frame sampled at the warped picture positions.
        warped.create(side, side, CV_32F);
        for (int y = 0; y < side; ++y) {
            float* row = warped.ptr<float>(y);
            const double uy = y - centre;
            for (int x = 0; x < side; ++x) {
                const double ux = x - centre;
                row[x] = sampled(grey, t.x - origin.x + a(0, 0) * ux + a(0, 1) * uy,
                                 t.y - origin.y + a(1, 0) * ux + a(1, 1) * uy);
            }
        }
        // Brightness and contrast of the frame fitted to the picture's, by least squares.
        const double warpedMean = cv::mean(warped)[0];
        product = 0.0;
        keySquares = 0.0;
        frameSquares = 0.0;
        for (int y = 0; y < side; ++y) {
            const float* key = picture.ptr<float>(y);
            const float* frame = warped.ptr<float>(y);
            for (int x = 0; x < side; ++x) {
                const double k = key[x] - pictureMean;
                const double f = frame[x] - warpedMean;
                product += k * f;
                keySquares += k * k;
                frameSquares += f * f;
            }
        }
        const double flat = 1e-4 * count;
        if (keySquares < flat || frameSquares < flat)
            return false;
        const double gain = product / frameSquares;
        cv::Vec6d b = cv::Vec6d::all(0.0);
        for (int y = 0; y < side; ++y) {
            const float* key = picture.ptr<float>(y);
            const float* frame = warped.ptr<float>(y);
            for (int x = 0; x < side; ++x) {
                const double error = gain * (frame[x] - warpedMean) - (key[x] - pictureMean);
                const double* s = steepest.ptr<double>(y * side + x);
                for (int i = 0; i < 6; ++i)
                    b[i] += s[i] * error;
            }
        }
        const cv::Vec6d d = inverseHessian * b;
        // The inverse of the update's warp, composed after the current one.
        const cv::Matx22d da(1.0 + d[0], d[2], d[1], 1.0 + d[3]);
        const cv::Matx22d inverse = da.inv();
        const cv::Vec2d shift = inverse * cv::Vec2d(-d[4], -d[5]);
        t += cv::Point2d(a(0, 0) * shift[0] + a(0, 1) * shift[1],
                         a(1, 0) * shift[0] + a(1, 1) * shift[1]);
        a = a * inverse;
        const double corner =
            centre * (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]) + std::abs(d[3]));
        converged = std::hypot(d[4], d[5]) < stepLimit && corner < 10 * stepLimit;
        const double scale = std::sqrt(std::abs(cv::determinant(a)));
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !(scale > lowestScale) ||
            !(scale < highestScale))
            return false;
    }
    match = product / std::sqrt(keySquares * frameSquares);
    warp.linear = a;
    warp.point = t;
    return true;
}
