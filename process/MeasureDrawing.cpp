#include "process/MeasureDrawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
// Positions are drawn with this many fractional bits, so that anti-aliased lines lie where the
// points are and not on the nearest whole pixel.
constexpr int fractionBits = 4;
constexpr double fractionScale = 1 << fractionBits;
constexpr int lineThickness = 1;
constexpr int outlineThickness = 3;
constexpr int fontFace = cv::FONT_HERSHEY_SIMPLEX;
constexpr double fontScale = 0.45;
// How far the text's centre lies from the line or the arc.
constexpr double textGap = 12.0;

cv::Point fixedPoint(const cv::Point2d& point) {
    return cv::Point(cvRound(point.x * fractionScale), cvRound(point.y * fractionScale));
}

// The position of the point, or false when it is missing.
bool positionOf(const Measure::Positions& positions, unsigned number, cv::Point2d& point) {
    if (number < 1 || number > positions.size() || !positions[number - 1])
        return false;
    point = cv::Point2d(positions[number - 1]->getX(), positions[number - 1]->getY());
    return std::isfinite(point.x) && std::isfinite(point.y);
}

double norm(const cv::Point2d& v) {
    return std::hypot(v.x, v.y);
}

} // namespace

const cv::Scalar MeasureDrawing::defaultColour(0, 255, 255);
const cv::Scalar MeasureDrawing::outlineColour(0, 0, 0);

MeasureDrawing::MeasureDrawing(const cv::Scalar& colour) : colour(colour) {}

void MeasureDrawing::draw(Image& image, const Measure& measure, const Measure::Positions& positions,
                          const std::string& text) const {
    cv::Point2d from;
    cv::Point2d vertex;
    if (!positionOf(positions, measure.getFirst(), from) ||
        !positionOf(positions, measure.getSecond(), vertex))
        return;
    cv::Mat target = image.view();
    if (measure.getKind() != Measure::Kind::Angle) {
        drawLine(target, from, vertex);
        // The text stands beside the middle, off the line along its normal (above it for a
        // level line), so that it never covers the line itself.
        const cv::Point2d along = vertex - from;
        const double length = norm(along);
        cv::Point2d normal(0, -1);
        if (length > 0) {
            normal = cv::Point2d(along.y, -along.x) / length;
            if (normal.y > 0)
                normal = -normal;
        }
        drawText(target, text, (from + vertex) * 0.5 + normal * textGap);
        return;
    }
    cv::Point2d to;
    if (!positionOf(positions, measure.getThird(), to))
        return;
    drawLine(target, vertex, from);
    drawLine(target, vertex, to);
    const cv::Point2d legFrom = from - vertex;
    const cv::Point2d legTo = to - vertex;
    // Angles in the picture's own sense (y down: clockwise on the screen), as the library's
    // ellipse takes them; the arc runs from the first leg by the measured turn, which is
    // counter-clockwise on the screen for a positive angle.
    const double start = std::atan2(legFrom.y, legFrom.x) * degreesPerRadian;
    const double turn = std::atan2(legFrom.x * legTo.y - legFrom.y * legTo.x, legFrom.dot(legTo)) *
                        degreesPerRadian;
    const double end = start + turn;
    const double radius = std::min(arcRadius, 0.5 * std::min(norm(legFrom), norm(legTo)));
    if (radius >= 1.0) {
        const cv::Size axes(cvRound(radius * fractionScale), cvRound(radius * fractionScale));
        const double low = std::min(start, end);
        const double high = std::max(start, end);
        cv::ellipse(target, fixedPoint(vertex), axes, 0, low, high, outlineColour, outlineThickness,
                    cv::LINE_AA, fractionBits);
        cv::ellipse(target, fixedPoint(vertex), axes, 0, low, high, colour, lineThickness,
                    cv::LINE_AA, fractionBits);
    }
    const double middle = (start + turn / 2) / degreesPerRadian;
    const cv::Point2d bisector(std::cos(middle), std::sin(middle));
    drawText(target, text, vertex + bisector * (radius + textGap));
}

void MeasureDrawing::drawLine(cv::Mat& target, const cv::Point2d& from,
                              const cv::Point2d& to) const {
    cv::line(target, fixedPoint(from), fixedPoint(to), outlineColour, outlineThickness, cv::LINE_AA,
             fractionBits);
    cv::line(target, fixedPoint(from), fixedPoint(to), colour, lineThickness, cv::LINE_AA,
             fractionBits);
}

void MeasureDrawing::drawText(cv::Mat& target, const std::string& text,
                              const cv::Point2d& anchor) const {
    if (text.empty())
        return;
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, fontFace, fontScale, lineThickness, &baseline);
    const cv::Point origin(cvRound(anchor.x - size.width / 2.0),
                           cvRound(anchor.y + size.height / 2.0));
    cv::putText(target, text, origin, fontFace, fontScale, outlineColour, outlineThickness,
                cv::LINE_AA);
    cv::putText(target, text, origin, fontFace, fontScale, colour, lineThickness, cv::LINE_AA);
}
