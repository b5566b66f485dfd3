#include "process/Output.h"

#include "geometry/LengthScale.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/MessageLog.h"

#include <boost/serialization/string.hpp>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr double degreesToRadians = 0.017453292519943295;

// The default scale bar: a line 100 pixels long, straight down, with ten ticks 4 pixels long,
// centred on it. Output moves and stretches it to every frame before drawing.
Scale2D defaultScale() {
    Line2D::ByMidPoint placer(Line2D(Point2D(0, 0), Point2D(4, 0)));
    return Scale2D(Line2D(Point2D(0, 0), Point2D(0, 100)), placer, 10);
}

} // namespace

Output::Output() : PointSource("Output"), scale(defaultScale()) {}

Output::~Output() = default;

void Output::process(Image& image) {
    const unsigned recordsBefore = recording.getRecordCount();
    Process::process(image);
    if (!image.hasData())
        return;
    reportSize(image);
    // The point of this frame, not the newest Record: the Records are as sparse as the recording
    // settings make them, while the picture shows where the point is now.
    const PointSource* source = recording.getDataSource();
    Point2D followed;
    const bool found = source && source->getPoint(followed);
    const bool lost = source && !found && source->isLost();
    addToTrail(found, followed);
    if ((drawPoint && (found || lost)) || drawScale)
        toColour(image);
    // A source that follows nothing (after a jump, say) and has lost nothing gets no drawing.
    if (drawPoint && (found || lost)) {
        trail.draw(image, Point2D::green);
        drawPointOnto(image, found, lost, followed);
    }
    if (found)
        lastFollowed = followed;
    Point2D point;
    if (traceEnabled && recording.getPoint(point))
        reportOffset(point, recordsBefore);
    if (drawScale)
        drawScaleOnto(image);
}

void Output::setPoint(const Point2D& point) {
    recording.setPoint(point);
    lastFollowed = point;
    // The trail starts again at the pick.
    trail.clear();
    trail.add(point);
}

void Output::reset() {
    recording.reset();
    trail.clear();
}

void Output::endSeries() {
    recording.endSeries();
    trail.clear();
}

void Output::drawPointOnto(Image& image, bool found, bool lost, const Point2D& followed) {
    if (found)
        followed.draw(image);
    else if (lost)
        lastFollowed.draw(image, Point2D::red);
}

void Output::addToTrail(bool found, const Point2D& followed) {
    // A frame without the point (lost, or nothing followed) breaks the trail there.
    if (found)
        trail.add(followed);
    else
        trail.addBreak();
}

void Output::toColour(Image& image) {
    if (image.get().channels() != 1)
        return;
    const cv::Rect region = image.getROI();
    // The picture kept from the frame before is written again when it has the frame's size.
    cv::Mat& target = colour.get();
    target.create(image.get().size(), CV_MAKETYPE(image.get().depth(), 3));
    cv::cvtColor(image.get(), target, cv::COLOR_GRAY2BGR);
    image.swap(colour);
    image.setROI(region);
}

void Output::reportSize(const Image& image) {
    const unsigned width = image.getWidth();
    const unsigned height = image.getHeight();
    if (width == lastWidth && height == lastHeight)
        return;
    lastWidth = width;
    lastHeight = height;
    MessageLog::instance().write("Message",
                                 "Resolution of image is W x H = " + std::to_string(width) + " x " +
                                     std::to_string(height) + " [px]");
}

void Output::reportOffset(const Point2D& point, unsigned recordsBefore) {
    // The count is 0 until a series holds two Records, so a larger count means this frame
    // added a Record to a series that has a start to measure from.
    if (recording.getRecordCount() <= recordsBefore)
        return;
    const Recording::Series& series = recording.getCurrentSeries();
    if (series.empty())
        return;
    const Point2D& first = series.front().getPoint();
    if (!lengthScale)
        throw std::logic_error("Output - No scale");
    const double angle = lengthScale->angle;
    // Written as a negated comparison so that an angle that is not a number is refused too.
    if (!(angle < 90))
        throw std::runtime_error("Output - Invalid angle");
    const double length = lengthScale->scaleToWCS(point - first).length();
    MessageLog::instance().write("Offset",
                                 Vector2D(length, length * std::tan(angle * degreesToRadians)));
}

void Output::drawScaleOnto(Image& image) {
    const unsigned width = image.getWidth();
    const unsigned height = image.getHeight();
    const Point2D start(width / 10, height / 10);
    // The scale keeps its last placement; moving and stretching it from there every time makes
    // its shape depend on the frame size only.
    scale.translate(start - scale.getLine().endpoint(false));
    scale.scale(start, 0.8 * height / scale.getLine().length());
    scale.draw(image);
}

template <class Archive> void Output::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Output", version, boost::serialization::version<Output>::value);
    archive& boost::serialization::make_nvp("PointSource",
                                            boost::serialization::base_object<PointSource>(*this));
    archive& boost::serialization::make_nvp("Recording", recording);
    rangedNvp(archive, Settings::drawPoint, drawPoint);
    rangedNvp(archive, Settings::drawScale, drawScale);
    rangedNvp(archive, Settings::traceEnabled, traceEnabled);
    // A form without the trail's length loads with the default one.
    unsigned length = version >= 1 ? trail.getLength() : Trail::defaultLength;
    if (version >= 1)
        rangedNvp(archive, Settings::trailLength, length);
    if constexpr (Archive::is_loading::value)
        trail.setLength(length);
}

ODREL_SERIALIZE_INSTANCES(Output);
