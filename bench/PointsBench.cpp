#include "bench/PointsBench.h"

#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "process/tracking/Tracking.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// The cubic convolution kernel of Keys (a = -0.5).
double keys(double x) {
    x = std::abs(x);
    if (x < 1)
        return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2)
        return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

// The grey picture sampled bicubically at (x, y) in double precision, its border replicated.
double sample(const cv::Mat& picture, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    double sum = 0;
    for (int j = -1; j <= 2; ++j) {
        const double wy = keys(y - (y0 + j));
        const unsigned char* row =
            picture.ptr<unsigned char>(std::clamp(y0 + j, 0, picture.rows - 1));
        double line = 0;
        for (int i = -1; i <= 2; ++i)
            line += keys(x - (x0 + i)) * row[std::clamp(x0 + i, 0, picture.cols - 1)];
        sum += wy * line;
    }
    return sum;
}

// A seeded grey texture: uniform noise smoothed so that every window holds gradients.
cv::Mat texture(cv::Size size, std::uint64_t seed) {
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(), 2.0);
    cv::normalize(noise, noise, 0.0, 255.0, cv::NORM_MINMAX);
    cv::Mat picture;
    noise.convertTo(picture, CV_8U);
    return picture;
}

void removeFilters(Tracking& tracking) {
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        preparation.selectFilter(slot, "No Filter");
}

// Rounds the sum (plus noise of sigma, drawn anew) once to 8 bits.
void round8(const cv::Mat& sum, double sigma, cv::RNG& rng, cv::Mat& frame) {
    cv::Mat noisy = sum.clone();
    if (sigma > 0) {
        cv::Mat noise(sum.size(), CV_64F);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        noisy += noise;
    }
    noisy.convertTo(frame, CV_8U);
}

double rms(const std::vector<double>& errors) {
    double sum = 0;
    for (double e : errors)
        sum += e * e;
    return std::sqrt(sum / errors.size());
}

} // namespace

void PointsBench::measure(std::ostream& out) const {
    cv::setNumThreads(1);
    out << "\nSeveral points (one thread, No Filter)\n";
    strain(out, 0.0);
    strain(out, 2.0);
    angle(out);
    cost(out);
    cv::setNumThreads(-1);
}

void PointsBench::strain(std::ostream& out, double noiseSigma) const {
    // 1 % along x over 1,000 frames, about the frame's middle column; the points 400 px apart.
    const cv::Size size(640, 240);
    const int frames = 1000;
    const double finalStrain = 0.01;
    const cv::Mat scene = texture(size, 17);
    const double centre = 320;
    const cv::Point2d picks[] = {{120, 120.5}, {520, 120.5}};
    Tracking both;
    Tracking alone[2];
    removeFilters(both);
    for (Tracking& t : alone)
        removeFilters(t);
    cv::RNG rng(5);
    cv::Mat sum(size, CV_64F);
    cv::Mat frame;
    std::vector<double> rowWeights;
    std::vector<double> errorsBoth, errorsAlone;
    for (int t = 0; t <= frames; ++t) {
        const double stretch = 1 + finalStrain * t / frames;
        // The stretch is along x alone: every row is sampled at the same positions.
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                sum.at<double>(y, x) = sample(scene, centre + (x - centre) / stretch, y);
        round8(sum, noiseSigma, rng, frame);
        const auto step = [&](Tracking& tracking) {
            Image image(frame.clone());
            tracking.process(image);
        };
        step(both);
        step(alone[0]);
        step(alone[1]);
        if (t == 0) {
            both.setPoint(Point2D(picks[0].x, picks[0].y));
            both.addPoint(Point2D(picks[1].x, picks[1].y));
            alone[0].setPoint(Point2D(picks[0].x, picks[0].y));
            alone[1].setPoint(Point2D(picks[1].x, picks[1].y));
            continue;
        }
        std::vector<FollowedPoint> points;
        both.getPoints(points);
        Point2D a, b;
        alone[0].getPoint(a);
        alone[1].getPoint(b);
        const double l0 = picks[1].x - picks[0].x;
        const double truth = stretch - 1;
        errorsBoth.push_back((points[1].position.distance(points[0].position) - l0) / l0 - truth);
        errorsAlone.push_back((b.distance(a) - l0) / l0 - truth);
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "  strain, 2 points 400 px apart, 1 %% over %d frames, noise %.0f: RMS %.1f "
                  "microstrain (two stages of one point: %.1f; target %s)\n",
                  frames, noiseSigma, rms(errorsBoth) * 1e6, rms(errorsAlone) * 1e6,
                  noiseSigma > 0 ? "<= 50" : "<= 20");
    out << line;
}

void PointsBench::angle(std::ostream& out) const {
    // A textured bar of 400 x 60 px on a flat background, turning 60 degrees about its middle
    // over 600 frames; the points 150 px apart along it.
    const cv::Size size(480, 480);
    const int frames = 600;
    const double turn = 60.0 * CV_PI / 180.0;
    cv::Mat scene(size, CV_8U, cv::Scalar::all(128));
    texture(cv::Size(400, 60), 23).copyTo(scene(cv::Rect(40, 210, 400, 60)));
    const cv::Point2d centre(240, 240);
    const cv::Point2d picks[] = {{90, 240}, {240, 240}, {390, 240}};
    Tracking tracking;
    removeFilters(tracking);
    cv::RNG rng(7);
    cv::Mat sum(size, CV_64F);
    cv::Mat frame;
    std::vector<double> errors;
    for (int t = 0; t <= frames; ++t) {
        const double a = turn * t / frames;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // The frame's pixel shows the scene point turned back by the angle.
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double dx = x - centre.x;
                const double dy = y - centre.y;
                sum.at<double>(y, x) =
                    sample(scene, centre.x + c * dx + s * dy, centre.y - s * dx + c * dy);
            }
        round8(sum, 0.0, rng, frame);
        Image image(frame.clone());
        tracking.process(image);
        if (t == 0) {
            tracking.setPoint(Point2D(picks[0].x, picks[0].y));
            tracking.addPoint(Point2D(picks[1].x, picks[1].y));
            tracking.addPoint(Point2D(picks[2].x, picks[2].y));
            continue;
        }
        std::vector<FollowedPoint> points;
        tracking.getPoints(points);
        // The angle of the line through the outer points; the middle one lies on it.
        const double measured = std::atan2(points[2].position.getY() - points[0].position.getY(),
                                           points[2].position.getX() - points[0].position.getX());
        errors.push_back((measured - a) * 180.0 / CV_PI);
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "  angle, 3 points on a bar turning 60 degrees over %d frames: RMS %.4f degrees "
                  "(target <= 0.05)\n",
                  frames, rms(errors));
    out << line;
}

void PointsBench::cost(std::ostream& out) const {
    // Frames of 1920 x 1080 of a texture moving back and forth by 0.5 px a frame.
    const cv::Size size(1920, 1080);
    const int margin = 32;
    const cv::Mat scene = texture(size + cv::Size(2 * margin, 2 * margin), 31);
    std::vector<cv::Mat> ring;
    for (int k = 0; k < 20; ++k) {
        cv::Mat frame;
        const cv::Matx23d shift(1, 0, 0.5 * k - margin, 0, 1, 0.25 * k - margin);
        cv::warpAffine(scene, frame, shift, size, cv::INTER_CUBIC, cv::BORDER_REFLECT_101);
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
        ring.push_back(frame);
    }
    const int frames = 400;
    // How the frames are processed: the points with their clusters and key frames, the bare
    // points (no cluster, no key frame: what the frame costs for the points' crop alone), or
    // the points with the default filters, as a shown frame is processed.
    enum class Work { Points, Bare, Filtered };
    // Microseconds per frame for the points on a grid over the frame's middle.
    const auto perFrame = [&](int count, Work work) {
        Tracking tracking;
        if (work != Work::Filtered)
            removeFilters(tracking);
        if (work == Work::Bare) {
            tracking.setClusterWinSize(0);
            tracking.setKeyFrameRefined(false);
        }
        Image image;
        const auto frameAt = [&](int k) -> const cv::Mat& {
            const int i = k % 38;
            return ring[i < 20 ? i : 38 - i];
        };
        Image(frameAt(0).clone()).swap(image);
        tracking.process(image);
        for (int i = 0; i < count; ++i) {
            const Point2D p(560 + 200 * (i % 4), 240 + 200 * (i / 4 % 4) + 20 * (i / 16));
            if (i == 0)
                tracking.setPoint(p);
            else
                tracking.addPoint(p);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int k = 1; k <= frames; ++k) {
            frameAt(k).copyTo(image.get());
            tracking.process(image);
        }
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        return spent.count() / frames;
    };
    // The best of three runs of every case, the cases taken in turn in each round, so that a
    // change of the machine's load in the meantime touches every case alike.
    const struct Case {
        int count;
        Work work;
    } cases[] = {{0, Work::Points}, {1, Work::Points}, {8, Work::Points}, {16, Work::Points},
                 {1, Work::Bare},   {8, Work::Bare},   {16, Work::Bare},  {8, Work::Filtered}};
    std::vector<double> best(std::size(cases), 1e30);
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < std::size(cases); ++i)
            best[i] = std::min(best[i], perFrame(cases[i].count, cases[i].work));
    const double none = best[0];
    const double one = best[1];
    const double eight = best[2];
    const double sixteen = best[3];
    // Without points the tracker converts the whole frame on every frame (it restarts), which a
    // frame with points does not do: the frame's shared work with points is that of their crop,
    // which grows with their spread, not with their number.
    const double bareOne = best[4];
    const double bareEight = best[5];
    const double bareSixteen = best[6];
    const double filteredEight = best[7];
    const double own = one - bareOne;
    char line[800];
    std::snprintf(line, sizeof line,
                  "  cost per frame at 1920 x 1080: no point %.0f us, 1 point %.0f us, 8 points "
                  "%.0f us, 16 points %.0f us; target for 16 from the frame without points: <= "
                  "%.0f us (no point + 16 x %.0f us)\n"
                  "  the frame's shared work (the same points bare: no cluster, no key frame): 1 "
                  "point %.0f us, 8 points %.0f us, 16 points %.0f us; one point's own work %.0f "
                  "us; per point with 8 points %.0f us, with 16 points %.0f us; target for 16: <= "
                  "%.0f us (shared + 16 x %.0f us)\n"
                  "  8 points with the default filters, the whole frame prepared: %.0f us per "
                  "frame (1080p30 in real time: <= 33333 us)\n",
                  none, one, eight, sixteen, none + 16 * (one - none), one - none, bareOne,
                  bareEight, bareSixteen, own, (eight - bareEight) / 8,
                  (sixteen - bareSixteen) / 16, bareSixteen + 16 * own, own, filteredEight);
    out << line;
}
