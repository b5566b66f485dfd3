#include "bench/CircleSequence.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Keys' cubic convolution kernel with a = -0.5 at distance s: 1 at 0 and exactly 0 at every
// other whole distance, so that whole shifts copy pixels.
double keys(double s) {
    constexpr double a = -0.5;
    s = std::abs(s);
    if (s <= 1.0)
        return ((a + 2.0) * s - (a + 3.0)) * s * s + 1.0;
    if (s < 2.0)
        return ((a * s - 5.0 * a) * s + 8.0 * a) * s - 4.0 * a;
    return 0.0;
}

// The weights of the taps at -1, 0, 1 and 2 for a sample the fraction f past the tap at 0.
void weightsOf(double f, double weights[4]) {
    weights[0] = keys(1.0 + f);
    weights[1] = keys(f);
    weights[2] = keys(1.0 - f);
    weights[3] = keys(2.0 - f);
}

} // namespace

CircleSequence::CircleSequence(const cv::Mat& picture, cv::Size frameSize, const Circle& circle,
                               const Camera& camera, std::uint64_t seed)
    : frameSize(frameSize), circle(circle), camera(camera), rng(seed) {
    if (picture.type() != CV_8UC3 || picture.empty())
        throw std::invalid_argument("CircleSequence - picture is not 8-bit BGR");
    if (frameSize.width <= 0 || frameSize.height <= 0 || !(circle.radius >= 0.0) ||
        circle.period < 1 || camera.noiseSigma < 0.0 || camera.jpegQuality < 0 ||
        camera.jpegQuality > 100 || camera.blurPositions < 1)
        throw std::invalid_argument("CircleSequence - invalid frame size, circle or camera");
    // The scene moves by up to the circle's diameter either way, and the kernel reads one pixel
    // before and two after the sample.
    margin = static_cast<int>(std::ceil(2.0 * circle.radius)) + 3;
    const cv::Rect wanted((picture.cols - frameSize.width) / 2 - margin,
                          (picture.rows - frameSize.height) / 2 - margin,
                          frameSize.width + 2 * margin, frameSize.height + 2 * margin);
    const int left = std::max(0, -wanted.x);
    const int top = std::max(0, -wanted.y);
    const int right = std::max(0, wanted.br().x - picture.cols);
    const int bottom = std::max(0, wanted.br().y - picture.rows);
    // Mirrored rather than replicated, so that the added rows and columns carry detail too.
    cv::Mat padded;
    cv::copyMakeBorder(picture, padded, top, bottom, left, right, cv::BORDER_REFLECT_101);
    scene = padded(wanted + cv::Point(left, top)).clone();
}

cv::Point2d CircleSequence::getStart() const {
    return circle.centre + cv::Point2d(circle.radius, 0.0);
}

cv::Point2d CircleSequence::positionOf(cv::Point2d position, double t) const {
    const double angle = 2.0 * std::acos(-1.0) * t / circle.period;
    const cv::Point2d point =
        circle.centre + circle.radius * cv::Point2d(std::cos(angle), std::sin(angle));
    return position + point - getStart();
}

void CircleSequence::render(int t, cv::Mat& frame) {
    sum.create(frameSize, CV_64FC3);
    sum.setTo(cv::Scalar::all(0.0));
    // A scene point at frame-0 position q shows at q + d in frame t: frame pixel x shows the
    // scene at x + margin - d.
    const int positions = camera.blurPositions;
    const cv::Point2d start = getStart();
    for (int k = 0; k < positions; ++k) {
        const double time = t + (k + 0.5) / positions - 0.5;
        const cv::Point2d moved = positionOf(start, time) - start;
        addShifted(scene, cv::Point2d(margin, margin) - moved, 1.0 / positions, sum);
    }
    if (camera.noiseSigma > 0.0) {
        noise.create(sum.size(), sum.type());
        rng.fill(noise, cv::RNG::NORMAL, 0.0, camera.noiseSigma);
        sum += noise;
    }
    // The one rounding, to the nearest grey level, clipped to 0 and 255.
    sum.convertTo(frame, CV_8U);
    if (camera.jpegQuality > 0) {
        cv::imencode(".jpg", frame, encoded, {cv::IMWRITE_JPEG_QUALITY, camera.jpegQuality});
        cv::imdecode(encoded, cv::IMREAD_COLOR, &frame);
    }
}

void CircleSequence::addShifted(const cv::Mat& picture, cv::Point2d at, double weight,
                                cv::Mat& sum) {
    if (picture.type() != CV_8UC3 || picture.empty() || sum.type() != CV_64FC3)
        throw std::invalid_argument("CircleSequence::addShifted - not 8-bit and double BGR");
    // The shift is the same for every pixel, so the kernel is separable with the same four
    // weights everywhere: first along the rows, then down the columns.
    const double baseX = std::floor(at.x);
    const double baseY = std::floor(at.y);
    double across[4];
    double down[4];
    weightsOf(at.x - baseX, across);
    weightsOf(at.y - baseY, down);
    const int x0 = static_cast<int>(baseX) - 1;
    const int y0 = static_cast<int>(baseY) - 1;
    std::vector<int> columns(4 * static_cast<std::size_t>(sum.cols));
    for (int x = 0; x < sum.cols; ++x)
        for (int k = 0; k < 4; ++k)
            columns[4 * x + k] = 3 * std::clamp(x0 + x + k, 0, picture.cols - 1);
    // Rows y0 to y0 + rows + 2 of the picture, each resampled along x.
    cv::Mat rows(sum.rows + 3, sum.cols, CV_64FC3);
    for (int r = 0; r < rows.rows; ++r) {
        const unsigned char* in =
            picture.ptr<unsigned char>(std::clamp(y0 + r, 0, picture.rows - 1));
        double* out = rows.ptr<double>(r);
        for (int x = 0; x < sum.cols; ++x)
            for (int c = 0; c < 3; ++c) {
                const int* tap = &columns[4 * x];
                out[3 * x + c] = across[0] * in[tap[0] + c] + across[1] * in[tap[1] + c] +
                                 across[2] * in[tap[2] + c] + across[3] * in[tap[3] + c];
            }
    }
    const int values = 3 * sum.cols;
    for (int y = 0; y < sum.rows; ++y) {
        const double* a = rows.ptr<double>(y);
        const double* b = rows.ptr<double>(y + 1);
        const double* c = rows.ptr<double>(y + 2);
        const double* d = rows.ptr<double>(y + 3);
        double* out = sum.ptr<double>(y);
        for (int i = 0; i < values; ++i)
            out[i] += weight * (down[0] * a[i] + down[1] * b[i] + down[2] * c[i] + down[3] * d[i]);
    }
}
