#include "process/tracking/LostPointSearch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The coarse level keeps at least this many pixels of the picture's side, and is at most 3.
constexpr int coarseSide = 8;
constexpr int highestLevel = 3;

// The offset (-0.5 to 0.5) of the peak of a parabola through three scores around the best.
double peakOffset(double before, double at, double after) {
    const double curvature = before - 2.0 * at + after;
    if (!(curvature < 0.0))
        return 0.0;
    return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

} // namespace

void LostPointSearch::start(const cv::Mat& key, cv::Point2d keyPoint, cv::Point2f where) {
    centre = keyPoint;
    key.convertTo(picture, CV_8U);
    levels = 0;
    while (levels < highestLevel && (picture.cols >> (levels + 1)) >= coarseSide)
        ++levels;
    coarsePicture = picture;
    for (int level = 0; level < levels; ++level) {
        cv::Mat down;
        cv::pyrDown(coarsePicture, down);
        coarsePicture = down;
    }
    last = where;
    radius = picture.cols;
    active = true;
}

bool LostPointSearch::search(const cv::Mat& grey, cv::Point2f& found, double& score) {
    score = 0.0;
    if (!active || grey.cols < picture.cols || grey.rows < picture.rows)
        return false;
    const cv::Rect whole(cv::Point(), grey.size());
    // A point last seen beyond the frame is looked for from the frame's nearest pixel.
    const int x = std::clamp(static_cast<int>(std::lround(std::clamp(last.x, -1e6f, 1e6f))), 0,
                             grey.cols - 1);
    const int y = std::clamp(static_cast<int>(std::lround(std::clamp(last.y, -1e6f, 1e6f))), 0,
                             grey.rows - 1);
    const int reach = radius + picture.cols;
    cv::Rect window = cv::Rect(x - reach, y - reach, 2 * reach + 1, 2 * reach + 1) & whole;
    // The next frame searches twice as far, up to the whole frame.
    if (window != whole)
        radius = std::min(2 * radius, std::max(grey.cols, grey.rows));
    const int scale = 1 << levels;
    if (window.width < picture.cols + scale || window.height < picture.rows + scale)
        window = whole;

    // The coarse match over the window.
    // Each level in its own picture, so that a search of the same window allocates nothing.
    pyramid.resize(static_cast<std::size_t>(levels) + 1);
    pyramid[0] = grey(window);
    for (int level = 1; level <= levels; ++level)
        cv::pyrDown(pyramid[level - 1], pyramid[level]);
    const cv::Mat& coarse = pyramid[levels];
    if (coarse.cols < coarsePicture.cols || coarse.rows < coarsePicture.rows)
        return false;
    cv::matchTemplate(coarse, coarsePicture, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(result, nullptr, &best, nullptr, &at);
    // The best place outside the neighbourhood of the first must be clearly worse.
    const int near = std::max(2, coarsePicture.cols / 4);
    const cv::Rect neighbourhood = cv::Rect(at.x - near, at.y - near, 2 * near + 1, 2 * near + 1) &
                                   cv::Rect(cv::Point(), result.size());
    result(neighbourhood).setTo(-1.0);
    double second = -1.0;
    cv::minMaxLoc(result, nullptr, &second);
    if (!(best - second >= uniqueMargin))
        return false;

    // The fine match around the coarse place, at level 0.
    const int margin = scale + 2;
    const cv::Point corner = window.tl() + at * scale;
    const cv::Rect part = cv::Rect(corner.x - margin, corner.y - margin, picture.cols + 2 * margin,
                                   picture.rows + 2 * margin) &
                          whole;
    if (part.width < picture.cols || part.height < picture.rows)
        return false;
    cv::matchTemplate(grey(part), picture, fine, cv::TM_CCOEFF_NORMED);
    double fineBest = 0.0;
    cv::Point peak;
    cv::minMaxLoc(fine, nullptr, &fineBest, nullptr, &peak);
    if (!(fineBest >= scoreFloor))
        return false;
    double dx = 0.0;
    double dy = 0.0;
    if (peak.x > 0 && peak.x < fine.cols - 1)
        dx = peakOffset(fine.at<float>(peak.y, peak.x - 1), fineBest,
                        fine.at<float>(peak.y, peak.x + 1));
    if (peak.y > 0 && peak.y < fine.rows - 1)
        dy = peakOffset(fine.at<float>(peak.y - 1, peak.x), fineBest,
                        fine.at<float>(peak.y + 1, peak.x));
    found = cv::Point2f(static_cast<float>(part.x + peak.x + dx + centre.x),
                        static_cast<float>(part.y + peak.y + dy + centre.y));
    score = fineBest;
    active = false;
    return true;
}
