#include "process/tracking/KeyFrame.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Copies a part of a picture of the pyramid together with the border pixels around it: the
// library reads past a picture's edge when a window reaches beyond it, and the pyramid is
// overwritten by the next frame. The part lies within the picture; the border taken is the margin
// or what the pyramid's border holds of it.
cv::Mat copyWithBorder(const cv::Mat& picture, const cv::Rect& part, int margin, cv::Mat& buffer) {
    cv::Mat around = picture(part);
    cv::Size whole;
    cv::Point inner;
    around.locateROI(whole, inner);
    around.adjustROI(margin, margin, margin, margin);
    cv::Point outer;
    around.locateROI(whole, outer);
    around.copyTo(buffer);
    return buffer(cv::Rect(inner - outer, part.size()));
}

} // namespace

void KeyFrame::take(const std::vector<cv::Mat>& pyramid, cv::Point at, cv::Point2f where,
                    cv::Size side, unsigned spread) {
    set = false;
    point = where;
    window = side;
    if (!std::isfinite(where.x) || !std::isfinite(where.y) || std::abs(where.x) > 1e6f ||
        std::abs(where.y) > 1e6f)
        return;
    // Level 0 and its derivatives only, and only the part that the grid's search and the
    // compared windows read: the prediction is within a pixel or two, so the search needs no
    // coarser level.
    const cv::Mat& grey = pyramid[0];
    const int half = static_cast<int>(spread / 2) + window.width + 2;
    const cv::Point centre(cvRound(where.x) - at.x, cvRound(where.y) - at.y);
    const cv::Rect part = cv::Rect(centre.x - half, centre.y - half, 2 * half + 1, 2 * half + 1) &
                          cv::Rect(cv::Point(), grey.size());
    if (part.empty())
        return;
    level.resize(2);
    level[0] = copyWithBorder(grey, part, window.width, greyBuffer);
    level[1] = copyWithBorder(pyramid[1], part, window.width, derivativeBuffer);
    origin = cv::Point2f(at + part.tl());
    // The grid is held in the copied part's coordinates, as the library searches it.
    const cv::Point2f local = point - origin;
    cv::getRectSubPix(level[0], window, local, keyWindow, CV_32F);
    from.clear();
    if (spread < 1) {
        from.push_back(local);
    } else {
        const float step = static_cast<float>(spread) / (gridSide - 1);
        const int grid = gridSide / 2;
        for (int row = -grid; row <= grid; ++row)
            for (int column = -grid; column <= grid; ++column)
                from.emplace_back(local.x + column * step, local.y + row * step);
    }
    to.resize(from.size());
    status.resize(from.size());
    affine.take(grey, at, point, static_cast<int>(spread) + window.width);
    set = true;
}

void KeyFrame::search(const std::vector<cv::Mat>& pyramid, cv::Point at, cv::Point2f prediction,
                      const cv::TermCriteria& criteria, std::vector<cv::Point2f>& displacements) {
    displacements.clear();
    const cv::Point2f moved = prediction - point;
    // A prediction that is not a number or lies beyond any frame finds nothing.
    if (!set || !(std::abs(moved.x) < 1e6f && std::abs(moved.y) < 1e6f))
        return;
    // The library searches between pictures of one size: the frame's part of the copied part's
    // size, where the predicted displacement takes it, kept within the frame's picture (whose
    // pyramid border holds what the library reads beyond it).
    const cv::Mat& grey = pyramid[0];
    const cv::Size size = level[0].size();
    if (grey.cols < size.width || grey.rows < size.height)
        return;
    const cv::Point wanted(cvRound(origin.x + moved.x) - at.x, cvRound(origin.y + moved.y) - at.y);
    const cv::Point corner(std::clamp(wanted.x, 0, grey.cols - size.width),
                           std::clamp(wanted.y, 0, grey.rows - size.height));
    searched.resize(1);
    searched[0] = grey(cv::Rect(corner, size));
    // From the copied part's coordinates into the searched part's.
    const cv::Point2f there(at + corner);
    const cv::Point2f shift = moved + (origin - there);
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = from[i] + shift;
    cv::calcOpticalFlowPyrLK(level, searched, from, to, status, cv::noArray(), window, 0, criteria,
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    for (std::size_t i = 0; i < from.size(); ++i)
        if (status[i] && std::isfinite(to[i].x) && std::isfinite(to[i].y))
            displacements.push_back((to[i] - from[i]) + (there - origin));
}

double KeyFrame::match(const cv::Mat& grey, cv::Point at, cv::Point2f where) {
    uncertainty = std::numeric_limits<double>::quiet_NaN();
    if (!set)
        return 0.0;
    cv::getRectSubPix(grey, window, where - cv::Point2f(at), frameWindow, CV_32F);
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
    // The residual of the frame's window fitted to the key window's brightness and contrast,
    // against the key window's gradients: where the gradients are strong a shift shows at once
    // in the residual, so the position is certain; where they are weak, noise moves it far.
    const double gain = product / frameSquares;
    const double residualSquares = keySquares - gain * product;
    double xx = 0.0;
    double xy = 0.0;
    double yy = 0.0;
    for (int y = 1; y + 1 < window.height; ++y) {
        const float* above = keyWindow.ptr<float>(y - 1);
        const float* row = keyWindow.ptr<float>(y);
        const float* below = keyWindow.ptr<float>(y + 1);
        for (int x = 1; x + 1 < window.width; ++x) {
            const double gx = 0.5 * (row[x + 1] - row[x - 1]);
            const double gy = 0.5 * (below[x] - above[x]);
            xx += gx * gx;
            xy += gx * gy;
            yy += gy * gy;
        }
    }
    // The gradients are taken over the inner pixels: the tensor is scaled to the whole window.
    const double inner = static_cast<double>(window.width - 2) * (window.height - 2);
    const double determinant = xx * yy - xy * xy;
    if (inner > 0.0 && count > 4.0 && determinant > 0.0) {
        const double scaleUp = count / inner;
        const double variance = std::max(residualSquares, 0.0) / (count - 4.0);
        // The inverse tensor's larger eigenvalue is the reciprocal of the tensor's smaller one.
        const double half = 0.5 * (xx + yy);
        const double smallest = half - std::hypot(0.5 * (xx - yy), xy);
        if (smallest > 0.0)
            uncertainty = std::sqrt(variance / (smallest * scaleUp));
    }
    return product / std::sqrt(keySquares * frameSquares);
}
