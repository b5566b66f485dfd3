#include "process/KeyFrame.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>

namespace {

// Copies a picture of the pyramid together with the border around it: the library reads the
// border when a window reaches past the picture's edge, and the pyramid is overwritten by the
// next frame.
cv::Mat copyWithBorder(const cv::Mat& picture, cv::Mat& buffer) {
    cv::Size whole;
    cv::Point offset;
    picture.locateROI(whole, offset);
    cv::Mat all = picture;
    all.adjustROI(offset.y, whole.height - picture.rows - offset.y, offset.x,
                  whole.width - picture.cols - offset.x);
    all.copyTo(buffer);
    return buffer(cv::Rect(offset, picture.size()));
}

} // namespace

void KeyFrame::take(const std::vector<cv::Mat>& pyramid, cv::Point2f at, cv::Size side,
                    unsigned spread) {
    // Level 0 and its derivatives only: the prediction is within a pixel or two, so the search
    // needs no coarser level.
    level.resize(2);
    level[0] = copyWithBorder(pyramid[0], greyBuffer);
    level[1] = copyWithBorder(pyramid[1], derivativeBuffer);
    point = at;
    window = side;
    cv::getRectSubPix(level[0], window, point, keyWindow, CV_32F);
    from.clear();
    if (spread < 1) {
        from.push_back(point);
    } else {
        const float step = static_cast<float>(spread) / (gridSide - 1);
        const int half = gridSide / 2;
        for (int row = -half; row <= half; ++row)
            for (int column = -half; column <= half; ++column)
                from.emplace_back(point.x + column * step, point.y + row * step);
    }
    to.resize(from.size());
    status.resize(from.size());
    set = true;
}

void KeyFrame::search(const std::vector<cv::Mat>& pyramid, cv::Point2f prediction,
                      const cv::TermCriteria& criteria, std::vector<cv::Point2f>& displacements) {
    const cv::Point2f shift = prediction - point;
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = from[i] + shift;
    cv::calcOpticalFlowPyrLK(level, pyramid, from, to, status, cv::noArray(), window, 0, criteria,
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    displacements.clear();
    for (std::size_t i = 0; i < from.size(); ++i)
        if (status[i] && std::isfinite(to[i].x) && std::isfinite(to[i].y))
            displacements.push_back(to[i] - from[i]);
}

double KeyFrame::match(const cv::Mat& grey, cv::Point2f at) {
    cv::getRectSubPix(grey, window, at, frameWindow, CV_32F);
    const double count = static_cast<double>(window.area());
    const double keyMean = cv::sum(keyWindow)[0] / count;
    const double frameMean = cv::sum(frameWindow)[0] / count;
    double product = 0.0;
    double keySquares = 0.0;
    double frameSquares = 0.0;
    for (int y = 0; y < window.height; ++y) {
        const float* key = keyWindow.ptr<float>(y);
        const float* frame = frameWindow.ptr<float>(y);
        for (int x = 0; x < window.width; ++x) {
            const double a = key[x] - keyMean;
            const double b = frame[x] - frameMean;
            product += a * b;
            keySquares += a * a;
            frameSquares += b * b;
        }
    }
    // A window whose grey levels vary by less than a hundredth of a level has no look to match.
    const double flat = 1e-4 * count;
    if (keySquares < flat || frameSquares < flat)
        return 0.0;
    return product / std::sqrt(keySquares * frameSquares);
}
