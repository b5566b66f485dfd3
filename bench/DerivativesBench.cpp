#include "bench/DerivativesBench.h"

#include "bench/CircleSequence.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "process/records/Record.h"
#include "process/records/SavitzkyGolay.h"
#include "process/tracking/Tracking.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A seeded grey texture as 8-bit BGR: uniform noise smoothed so that every window holds
// gradients, its contrast scaled to range (grey levels about 128).
cv::Mat texture(cv::Size size, std::uint64_t seed, double range) {
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(), 2.0);
    cv::normalize(noise, noise, 128.0 - range / 2, 128.0 + range / 2, cv::NORM_MINMAX);
    cv::Mat grey, picture;
    noise.convertTo(grey, CV_8U);
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    return picture;
}

} // namespace

void DerivativesBench::measure(std::ostream& out) const {
    cv::setNumThreads(1);
    out << "\nDerivatives (one thread, No Filter)\n";
    // With 1 px = 1 mm Earth's g would take the body 19.6 m in 2 s, 785 px a frame at the end:
    // the falls are slower, one that stays within the steps the tracker follows (12 px a frame
    // at the end) and one that goes beyond them.
    fall(out, 150.0);
    fall(out, 400.0);
    cv::setNumThreads(-1);
}

void DerivativesBench::fall(std::ostream& out, double g) const {
    const double rate = 25.0;
    const int frames = 51;
    const cv::Size size(160, 960);
    const int side = 64;
    const int margin = 8;
    const cv::Point2d start(48.0, 8.0);
    // The body's layer with its coverage, both with an empty margin, so that the bicubic warp
    // of the two gives the body's edges where they fall between pixels.
    cv::Mat body(side + 2 * margin, side + 2 * margin, CV_8UC3, cv::Scalar::all(0));
    cv::Mat coverage = body.clone();
    texture(cv::Size(side, side), 41, 200.0).copyTo(body(cv::Rect(margin, margin, side, side)));
    coverage(cv::Rect(margin, margin, side, side)).setTo(cv::Scalar::all(255));
    cv::Mat background;
    cv::cvtColor(texture(size, 43, 80.0), background, cv::COLOR_BGR2GRAY);
    background.convertTo(background, CV_64F);
    const Point2D pick(start.x + side / 2.0, start.y + side / 2.0);

    Tracking tracking;
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        preparation.selectFilter(slot, "No Filter");
    const boost::posix_time::ptime t0 = boost::posix_time::time_from_string("2026-01-01 12:00:00");
    std::vector<Record> records;
    std::vector<FollowedPoint> points;
    int lostAt = -1;
    cv::Mat layer(size, CV_64FC3);
    cv::Mat covered(size, CV_64FC3);
    cv::Mat frame(size, CV_8U);
    for (int k = 0; k < frames; ++k) {
        const double t = k / rate;
        const cv::Point2d at(start.x - margin, start.y - margin + 0.5 * g * t * t);
        layer.setTo(cv::Scalar::all(0));
        covered.setTo(cv::Scalar::all(0));
        CircleSequence::addShifted(body, -at, 1.0, layer);
        CircleSequence::addShifted(coverage, -at, 1.0 / 255.0, covered);
        // The body over the background, rounded once to 8 bits (the layers are grey: channel 0).
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double alpha = std::clamp(covered.at<cv::Vec3d>(y, x)[0], 0.0, 1.0);
                const double value =
                    layer.at<cv::Vec3d>(y, x)[0] + (1.0 - alpha) * background.at<double>(y, x);
                frame.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(value);
            }
        Image image(frame.clone());
        tracking.process(image);
        if (k == 0)
            tracking.setPoint(pick);
        tracking.getPoints(points);
        const boost::posix_time::ptime time =
            t0 + boost::posix_time::microseconds(static_cast<long>(std::lround(t * 1e6)));
        if (points.empty() || points[0].lost) {
            lostAt = k;
            break;
        }
        records.emplace_back(points, time);
    }

    std::vector<double> times, heights, speeds, accelerations;
    for (const Record& record : records) {
        Point2D p;
        record.findPoint(1, p);
        times.push_back((record.getTime() - t0).total_microseconds() * 1e-6);
        heights.push_back(p.getY());
    }
    SavitzkyGolay(7, 2).derive(times, heights, speeds, accelerations);
    std::vector<double> found;
    double largest = 0.0;
    for (double a : accelerations)
        if (!std::isnan(a)) {
            found.push_back(a);
            largest = std::max(largest, std::abs(a - g) / g);
        }
    char line[400];
    char lost[100] = "";
    if (lostAt >= 0)
        std::snprintf(lost, sizeof lost, ", lost at frame %d (%.1f px a frame)", lostAt,
                      g * lostAt / (rate * rate));
    if (found.empty()) {
        std::snprintf(line, sizeof line, "  free fall, g = %.0f mm/s^2: no acceleration%s\n", g,
                      lost);
        out << line;
        return;
    }
    std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
    const double median = found[found.size() / 2];
    std::snprintf(line, sizeof line,
                  "  free fall, g = %.0f mm/s^2, 25 fps, 2 s: %zu Records%s, %zu accelerations "
                  "(Savitzky-Golay 7, 2): g from the median %.2f mm/s^2, error %.3f %% (target "
                  "<= 0.5 %%); largest error %.2f %% (target <= 2 %%)\n",
                  g, records.size(), lost, found.size(), median, 100.0 * std::abs(median - g) / g,
                  100.0 * largest);
    out << line;
}
