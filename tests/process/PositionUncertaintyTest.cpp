#include "MovingTexture.h"
#include "process/tracking/AffineMatch.h"
#include "process/tracking/KeyFrame.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const cv::Size size(120, 120);
const cv::Point2f keyPoint(60, 60);
constexpr int pictureSide = 45;
constexpr int trials = 40;

// A grey texture around the middle grey, its contrast scaled, moved by offset, with Gaussian
// noise of the given standard deviation (grey levels) drawn from rng, rounded to 8 bits.
cv::Mat frameOf(const MovingTexture& texture, double contrast, double noise, cv::Point2d offset,
                cv::RNG& rng) {
    cv::Mat grey;
    cv::cvtColor(texture.frame(offset).get(), grey, cv::COLOR_BGR2GRAY);
    cv::Mat values;
    grey.convertTo(values, CV_32F, contrast, 128.0 * (1.0 - contrast));
    cv::Mat added(size, CV_32F);
    rng.fill(added, cv::RNG::NORMAL, 0.0, noise);
    values += added;
    cv::Mat frame;
    values.convertTo(frame, CV_8U);
    return frame;
}

struct Measured {
    // The mean of the estimates, and the larger of the two axes' standard deviations of the
    // positions found, over the trials.
    double sigma = 0.0;
    double error = 0.0;
};

// The affine match of a key picture of a noisy frame into another noisy frame of the texture
// moved by a sub-pixel offset, the same in every trial: the noise differs from trial to trial,
// the error of the interpolation between pixels does not, and the uncertainty is that of the
// noise.
Measured affineMatch(double contrast, double noise) {
    const MovingTexture texture(MovingTexture::texture(200, 200, 11), size, 40);
    cv::RNG rng(5);
    Measured measured;
    std::vector<double> xs;
    std::vector<double> ys;
    for (int trial = 0; trial < trials; ++trial) {
        AffineMatch match;
        match.take(frameOf(texture, contrast, noise, cv::Point2d(), rng), cv::Point(), keyPoint,
                   pictureSide);
        const cv::Point2d moved(1.3, -0.7);
        AffineMatch::Warp warp;
        warp.point = cv::Point2d(keyPoint) + moved + cv::Point2d(0.3, -0.2);
        double score = 0.0;
        double coverage = 0.0;
        EXPECT_TRUE(match.align(frameOf(texture, contrast, noise, moved, rng), cv::Point(), warp,
                                score, coverage));
        measured.sigma += match.getUncertainty() / trials;
        xs.push_back(warp.point.x);
        ys.push_back(warp.point.y);
    }
    const auto deviation = [](const std::vector<double>& values) {
        double mean = 0.0;
        for (const double v : values)
            mean += v / values.size();
        double squares = 0.0;
        for (const double v : values)
            squares += (v - mean) * (v - mean);
        return std::sqrt(squares / (values.size() - 1));
    };
    measured.error = std::max(deviation(xs), deviation(ys));
    return measured;
}

// The translation match's estimate: the key frame's window against the frame's at the true
// position.
double keyFrameMatch(double contrast, double noise) {
    const MovingTexture texture(MovingTexture::texture(200, 200, 11), size, 40);
    cv::RNG rng(7);
    const cv::Size window(24, 24);
    double sigma = 0.0;
    for (int trial = 0; trial < trials; ++trial) {
        std::vector<cv::Mat> pyramid;
        cv::buildOpticalFlowPyramid(frameOf(texture, contrast, noise, cv::Point2d(), rng), pyramid,
                                    window, 0, true);
        KeyFrame key;
        key.take(pyramid, cv::Point(), keyPoint, window, 20);
        const cv::Point2d moved(0.4, 0.9);
        const cv::Mat frame = frameOf(texture, contrast, noise, moved, rng);
        key.match(frame, cv::Point(), keyPoint + cv::Point2f(moved));
        sigma += key.getUncertainty() / trials;
    }
    return sigma;
}

struct Case {
    const char* name;
    double contrast;
    double noise;
    // Whether the texture's gradients stand well above the noise's: the estimate is then within
    // a factor of two of the spread. Where they do not, the noise's own gradients add to the
    // gradient matrix and the estimate comes out low (2.8 times at a quarter of the contrast
    // with noise 8).
    bool textured;
};

// Strong and weak texture, each with little and much noise.
const Case cases[] = {{"StrongQuiet", 1.0, 2.0, true},
                      {"StrongNoisy", 1.0, 8.0, true},
                      {"WeakQuiet", 0.25, 2.0, true},
                      {"WeakNoisy", 0.25, 8.0, false}};

// More noise makes the estimate larger, a stronger texture smaller: values in the order of
// cases.
void expectOrdered(const std::vector<double>& sigma) {
    EXPECT_GT(sigma[1], 1.2 * sigma[0]);
    EXPECT_GT(sigma[3], 1.2 * sigma[2]);
    EXPECT_GT(sigma[2], 1.2 * sigma[0]);
    EXPECT_GT(sigma[3], 1.2 * sigma[1]);
}

} // namespace

// The affine match's uncertainty is the spread its positions really have: within a factor of
// two of their standard deviation over the trials, where the texture stands above the noise; it
// grows with the noise and shrinks with the texture's contrast.
TEST(PositionUncertaintyTest, TheAffineMatchsSigmaIsTheSpreadOfItsPositions) {
    std::vector<double> sigma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Measured m = affineMatch(c.contrast, c.noise);
        ASSERT_TRUE(std::isfinite(m.sigma));
        sigma.push_back(m.sigma);
        if (c.textured) {
            EXPECT_GT(m.sigma, 0.5 * m.error);
            EXPECT_LT(m.sigma, 2.0 * m.error);
        }
    }
    expectOrdered(sigma);
}

// The translation match's uncertainty follows the noise and the texture the same way.
TEST(PositionUncertaintyTest, TheKeyFramesSigmaGrowsWithNoiseAndShrinksWithTexture) {
    std::vector<double> sigma;
    for (const Case& c : cases) {
        sigma.push_back(keyFrameMatch(c.contrast, c.noise));
        EXPECT_TRUE(std::isfinite(sigma.back()) && sigma.back() > 0.0) << c.name;
    }
    expectOrdered(sigma);
}

// A flat window has no position to tell: no uncertainty, and none before a match.
TEST(PositionUncertaintyTest, AFlatWindowHasNone) {
    const cv::Mat flat(size, CV_8U, cv::Scalar::all(128));
    std::vector<cv::Mat> pyramid;
    cv::buildOpticalFlowPyramid(flat, pyramid, cv::Size(24, 24), 0, true);
    KeyFrame key;
    key.take(pyramid, cv::Point(), keyPoint, cv::Size(24, 24), 20);
    EXPECT_TRUE(std::isnan(key.getUncertainty()));
    EXPECT_EQ(key.match(flat, cv::Point(), keyPoint), 0.0);
    EXPECT_TRUE(std::isnan(key.getUncertainty()));
    AffineMatch match;
    EXPECT_TRUE(std::isnan(match.getUncertainty()));
    match.take(flat, cv::Point(), keyPoint, pictureSide);
    AffineMatch::Warp warp;
    double score = 0.0;
    double coverage = 0.0;
    EXPECT_FALSE(match.align(flat, cv::Point(), warp, score, coverage));
    EXPECT_TRUE(std::isnan(match.getUncertainty()));
}
