#include "process/Output.h"

#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"
#include "process/MessageLog.h"
#include "process/records/Analysis.h"
#include "process/records/RecordColumns.h"

#include <boost/serialization/string.hpp>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The value as the picture shows it; the library's font has ASCII letters only.
void formatValue(const Measure& measure, Measure::StrainUnit unit, double value, char* text,
                 std::size_t size) {
    if (!std::isfinite(value))
        std::snprintf(text, size, "?");
    else if (measure.isAngle())
        std::snprintf(text, size, "%.1f deg", value);
    else if (measure.getKind() == Measure::Kind::Strain)
        std::snprintf(text, size, unit == Measure::StrainUnit::Percent ? "%.3f %%" : "%.0f ue",
                      value);
    else
        std::snprintf(text, size, "%.4g", value);
}

// The largest of 1, 2 and 5 times a power of ten that is at most length (above 0).
double roundLength(double length) {
    const double power = std::pow(10.0, std::floor(std::log10(length)));
    for (const double step : {5.0, 2.0})
        if (step * power <= length)
            return step * power;
    return power;
}

// A picture position as the drawing takes it; far positions (an axis running out of a
// perspective's horizon) are kept where the library's integers hold them.
cv::Point drawn(const Vector2D& at) {
    const double limit = 1e6;
    return cv::Point(static_cast<int>(std::lround(std::clamp(at[0], -limit, limit))),
                     static_cast<int>(std::lround(std::clamp(at[1], -limit, limit))));
}

bool isFinite(const Vector2D& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]);
}

const cv::Scalar xAxisColour(0, 215, 255);
const cv::Scalar yAxisColour(255, 255, 0);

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
    const bool keepOriginal = originalShown && image.hasData();
    if (keepOriginal)
        original.copyFrom(image);
    Process::process(image);
    if (!image.hasData())
        return;
    // The chain has measured on the prepared frame; the drawing goes onto the frame as it came.
    // The prepared frame's buffer is kept for the next copy.
    if (keepOriginal)
        image.swap(original);
    reportSize(image);
    // The points of this frame, not the newest Record: the Records are as sparse as the
    // recording settings make them, while the picture shows where the points are now.
    const PointSource* source = recording.getDataSource();
    if (source)
        source->getPoints(followed);
    else
        followed.clear();
    if (recording.wasJump() && !recording.isOffRecord())
        trailsFromRecords();
    breakTrailsOfTheUnfollowed();
    for (const FollowedPoint& point : followed) {
        PointTrail& trail = trailOf(point.number, point.position);
        // A frame without the point breaks its trail there.
        if (point.lost) {
            trail.trail.addBreak();
        } else {
            trail.trail.add(point.position);
            trail.lastSeen = point.position;
        }
    }
    const bool measuresDrawn = analysis && !analysis->getMeasures().empty() && !followed.empty();
    const bool axesDrawn = calibration && !calibration->frame().isIdentity();
    if ((drawPoint && !followed.empty()) || drawScale || measuresDrawn || axesDrawn)
        toColour(image);
    if (axesDrawn)
        drawAxesOnto(image);
    // A source that follows nothing (after a jump, say) gets no drawing.
    if (drawPoint)
        for (const FollowedPoint& point : followed) {
            const PointTrail& trail = trailOf(point.number, point.position);
            trail.trail.draw(image, Point2D::green);
            // Green at the point found in this frame, red where it was last seen when lost.
            if (point.lost)
                trail.lastSeen.draw(image, Point2D::red);
            else
                point.position.draw(image);
            if (followed.size() > 1)
                drawNameOnto(image, point, point.lost ? trail.lastSeen : point.position);
        }
    if (analysis && !analysis->getMeasures().empty())
        drawMeasuresOnto(image);
    else
        values.clear();
    Point2D point;
    if (traceEnabled && recording.getPoint(point))
        reportOffset(point, recordsBefore);
    if (drawScale)
        drawScaleOnto(image);
}

Output::PointTrail& Output::trailOf(unsigned number, const Point2D& start) {
    auto at = trails.begin();
    while (at != trails.end() && at->number < number)
        ++at;
    if (at != trails.end() && at->number == number)
        return *at;
    return *trails.insert(at, PointTrail{number, Trail(trailLength), start});
}

void Output::breakTrailsOfTheUnfollowed() {
    // A point that the source follows no more in this frame (after a jump, say) breaks its
    // trail; the trail stays, for the point may come back.
    for (PointTrail& trail : trails)
        if (std::none_of(followed.begin(), followed.end(), [&trail](const FollowedPoint& point) {
                return point.number == trail.number;
            }))
            trail.trail.addBreak();
}

void Output::drawNameOnto(Image& image, const FollowedPoint& point, const Point2D& at) {
    cv::Mat target = image.view();
    const cv::Point place = at.toCvPoint() + cv::Point(9, -9);
    const std::string name = point.name();
    // A dark outline keeps the name readable on light and dark pictures.
    cv::putText(target, name, place, cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(0, 0, 0), 3,
                cv::LINE_AA);
    cv::putText(target, name, place, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                point.lost ? Point2D::red : Point2D::green, 1, cv::LINE_AA);
}

void Output::drawMeasuresOnto(Image& image) {
    if (!lengthScale)
        throw std::logic_error("Output - No scale");
    const std::vector<Measure>& measures = analysis->getMeasures();
    // Values of other measures continue no angle of these.
    if (measured != measures) {
        measured = measures;
        values.assign(measures.size(), notANumber);
        lastAngles.assign(measures.size(), notANumber);
        texts.resize(measures.size());
    }
    // With a calibration that measures in the world the values are taken as the CSV takes them,
    // so that the picture and the file give the same numbers.
    const bool world = calibration && RecordColumns::hasWorld(*calibration);
    Measure::positionsOf(followed, positions);
    if (world)
        Measure::worldPositionsOf(positions, *calibration, *lengthScale, worldPositions);
    Measure::Context context;
    context.lengthPerPixel = world ? 1.0 : lengthScale->scaleToWCS(Vector2D(1, 0)).length();
    context.strainUnit = analysis->getStrainUnit();
    char text[32];
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const Measure& measure = measures[i];
        if (measure.getKind() == Measure::Kind::Strain && !measure.getGaugeLength())
            context.firstLength = firstLength(measure, world);
        double value = measure.value(world ? worldPositions : positions, context);
        // A missing point keeps the last angle to continue from when it comes back.
        if (measure.isAngle() && std::isfinite(value)) {
            value = Measure::continueAngle(lastAngles[i], value);
            lastAngles[i] = value;
        }
        values[i] = value;
        formatValue(measure, context.strainUnit, value, text, sizeof text);
        texts[i] = text;
        measureDrawing.draw(image, measure, positions, texts[i]);
    }
}

double Output::firstLength(const Measure& measure, bool world) {
    const Recording::Series& series = recording.getCurrentSeries();
    if (series.empty())
        return 0.0;
    series.front().getPoints(firstPoints);
    Measure::positionsOf(firstPoints, firstPositions);
    if (world)
        Measure::worldPositionsOf(firstPositions, *calibration, *lengthScale, firstWorldPositions);
    const double length = measure.pixelLength(world ? firstWorldPositions : firstPositions);
    return std::isfinite(length) ? length : 0.0;
}

double Output::getMeasureValue(std::size_t index) const {
    return index < values.size() ? values[index] : notANumber;
}

const std::string& Output::getMeasureText(std::size_t index) const {
    static const std::string none;
    return index < texts.size() && index < values.size() ? texts[index] : none;
}

void Output::forgetAngles() {
    std::fill(lastAngles.begin(), lastAngles.end(), notANumber);
}

void Output::setPoint(const Point2D& point) {
    forgetAngles();
    recording.setPoint(point);
    // The trails start again at the pick.
    trails.clear();
    trailOf(1, point).trail.add(point);
}

unsigned Output::addPoint(const Point2D& point) {
    const unsigned number = recording.addPoint(point);
    if (number == 1) {
        trails.clear();
        trailOf(1, point).trail.add(point);
    } else if (number != 0) {
        trailOf(number, point).trail.add(point);
    }
    return number;
}

void Output::removePoint(unsigned number) {
    recording.removePoint(number);
    trails.erase(
        std::remove_if(trails.begin(), trails.end(),
                       [number](const PointTrail& trail) { return trail.number == number; }),
        trails.end());
}

void Output::movePoint(unsigned number, const Point2D& point) {
    recording.movePoint(number, point);
    for (PointTrail& trail : trails)
        if (trail.number == number) {
            // The point was put elsewhere: no line joins the two places.
            trail.trail.addBreak();
            trail.trail.add(point);
            trail.lastSeen = point;
        }
}

void Output::setTrailLength(unsigned length) {
    trailLength = Settings::trailLength.checked(length);
    for (PointTrail& trail : trails)
        trail.trail.setLength(trailLength);
}

void Output::reset() {
    forgetAngles();
    recording.reset();
    trails.clear();
}

void Output::endSeries() {
    forgetAngles();
    recording.endSeries();
    trails.clear();
}

void Output::seekSeries() {
    forgetAngles();
    recording.seekSeries();
    trails.clear();
}

void Output::trailsFromRecords() {
    trails.clear();
    if (followed.empty())
        return;
    // The frame's own Record is the newest up to it; the loop over the frame's points adds it.
    const Recording::Series& series = recording.getCurrentSeries();
    const std::size_t end = recording.getRecordsUpToFrame() - 1;
    const std::size_t first = end > trailLength ? end - trailLength : 0;
    std::vector<FollowedPoint> held;
    for (std::size_t i = first; i < end; ++i) {
        series[i].getPoints(held);
        for (const FollowedPoint& point : held)
            trailOf(point.number, point.position).trail.add(point.position);
    }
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
    // Measured from the same point in the series' first Record.
    Point2D first;
    if (!series.front().findPoint(series.back().getFirstNumber(), first))
        return;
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
    double pixels = 0.8 * height;
    double length = 0.0;
    const bool world = calibration && RecordColumns::hasWorld(*calibration) &&
                       worldBar(start, pixels, pixels, length);
    // The scale keeps its last placement; moving and stretching it from there every time makes
    // its shape depend on the frame size only.
    scale.translate(start - scale.getLine().endpoint(false));
    scale.scale(start, pixels / scale.getLine().length());
    scale.draw(image);
    if (!world)
        return;
    if (length != barLength || barUnit != calibration->frame().getUnit()) {
        barLength = length;
        barUnit = calibration->frame().getUnit();
        char text[48];
        std::snprintf(text, sizeof text, "%g %s", length, barUnit.c_str());
        barLabel = text;
    }
    drawLabel(image, barLabel, drawn(Vector2D(start) + Vector2D(10, pixels / 2)), Point2D::green);
}

bool Output::worldBar(const Point2D& start, double most, double& pixels, double& length) const {
    if (!lengthScale)
        return false;
    // The world length of a stretch of the bar; distances do not depend on the origin.
    const auto worldLength = [this, &start](double down) {
        const Vector2D top(start);
        return (calibration->toWorld(top + Vector2D(0, down), top, *lengthScale) -
                calibration->toWorld(top, top, *lengthScale))
            .length();
    };
    const double whole = worldLength(most);
    if (!(std::isfinite(whole) && whole > 0.0))
        return false;
    length = roundLength(whole);
    // A perspective or a lens makes the world length grow unevenly along the bar, but it grows:
    // halving finds the pixels of the round length to well below a pixel.
    double low = 0.0;
    double high = most;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (worldLength(middle) < length ? low : high) = middle;
    }
    pixels = high;
    return pixels >= 1.0;
}

void Output::drawAxesOnto(Image& image) {
    if (!lengthScale)
        return;
    Measure::positionsOf(followed, positions);
    const std::optional<Vector2D> origin = calibration->frame().originFor(positions);
    if (!origin || !isFinite(*origin))
        return;
    // Each axis is a round number of world units long, at most a third of the picture's smaller
    // side where the origin is.
    const double reach = std::max(20.0, std::min(image.getWidth(), image.getHeight()) / 3.0);
    const double across =
        (calibration->toWorld(*origin + Vector2D(reach, 0), *origin, *lengthScale) -
         calibration->toWorld(*origin, *origin, *lengthScale))
            .length();
    if (!(std::isfinite(across) && across > 0.0))
        return;
    const double length = roundLength(across);
    if (axesUnit != calibration->frame().getUnit() || xLabel.empty()) {
        axesUnit = calibration->frame().getUnit();
        xLabel = "x [" + axesUnit + "]";
        yLabel = "y [" + axesUnit + "]";
    }
    cv::Mat target = image.view();
    const int pieces = 16;
    for (int axis = 0; axis < 2; ++axis) {
        const cv::Scalar& colour = axis == 0 ? xAxisColour : yAxisColour;
        cv::Point from = drawn(*origin);
        Vector2D before = *origin;
        Vector2D end = *origin;
        for (int piece = 1; piece <= pieces; ++piece) {
            const double along = length * piece / pieces;
            const Vector2D world = axis == 0 ? Vector2D(along, 0) : Vector2D(0, along);
            const Vector2D at = calibration->toPicture(world, *origin, *lengthScale);
            if (!isFinite(at))
                break;
            const cv::Point to = drawn(at);
            // The last piece carries the arrow's head. One pixel wide: the library draws wider
            // lines with round ends, which it allocates for on every frame.
            const double pieceLength = std::hypot(to.x - from.x, to.y - from.y);
            if (piece == pieces && pieceLength > 0.0)
                cv::arrowedLine(target, from, to, colour, 1, cv::LINE_AA, 0,
                                std::min(8.0 / pieceLength, 4.0));
            else
                cv::line(target, from, to, colour, 1, cv::LINE_AA);
            from = to;
            before = end;
            end = at;
        }
        // The label goes on past the arrow's head, centred on the axis' direction there, so
        // that it covers neither axis.
        const std::string& label = axis == 0 ? xLabel : yLabel;
        const Vector2D direction = end - before;
        if (direction.length() <= 0.0)
            continue;
        int baseline = 0;
        const cv::Size size = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, 0.5, 3, &baseline);
        const double away = 6.0 + 0.5 * std::max(size.width, size.height);
        const Vector2D centre = end + direction * (away / direction.length());
        drawLabel(image, label, drawn(centre + Vector2D(-size.width / 2.0, size.height / 2.0)),
                  colour);
    }
}

void Output::drawLabel(Image& image, const std::string& text, const cv::Point& at,
                       const cv::Scalar& colour) {
    cv::Mat target = image.view();
    // A dark outline keeps the label readable on light and dark pictures.
    cv::putText(target, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(0, 0, 0), 3,
                cv::LINE_AA);
    cv::putText(target, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.5, colour, 1, cv::LINE_AA);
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
    unsigned length = version >= 1 ? trailLength : Trail::defaultLength;
    if (version >= 1)
        rangedNvp(archive, Settings::trailLength, length);
    if constexpr (Archive::is_loading::value)
        setTrailLength(length);
}

ODREL_SERIALIZE_INSTANCES(Output);
