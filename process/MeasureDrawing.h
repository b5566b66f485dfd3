#pragma once

#include "imaging/Image.h"
#include "process/records/Measure.h"

#include <opencv2/core/types.hpp>

#include <string>

// Draws one measure over a BGR picture from the points' pixel positions (in the coordinates of
// the picture's region of interest) and the text of its value: a distance, a strain or an
// inclination as the line Pi-Pj with the text beside its middle, an angle as its two legs from
// Pj and an arc at Pj from the leg to Pi to the leg to Pk, the way the angle turns, with the
// text beside the arc. Lines and text are anti-aliased, in the colour over a dark outline, so
// that they read on light and dark pictures alike. Nothing is drawn when a point is missing.
class MeasureDrawing {
public:
    // Yellow (BGR).
    static const cv::Scalar defaultColour;
    static const cv::Scalar outlineColour;
    // The arc's radius, at most; shorter legs take a smaller arc.
    static constexpr double arcRadius = 24.0;

    explicit MeasureDrawing(const cv::Scalar& colour = defaultColour);

    // The text is drawn in the library's own font, which has ASCII letters only.
    void draw(Image& image, const Measure& measure, const Measure::Positions& positions,
              const std::string& text) const;

private:
    void drawLine(cv::Mat& target, const cv::Point2d& from, const cv::Point2d& to) const;
    // The text centred on the anchor.
    void drawText(cv::Mat& target, const std::string& text, const cv::Point2d& anchor) const;

    cv::Scalar colour;
};
