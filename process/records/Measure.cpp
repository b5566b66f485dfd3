/*
 * Computes distances, strains and angles from numbered points and names the columns they go into.
 * positionsOf() lays the points out in a table by number, worldPositionsOf() can turn that table
 * into world axes, and value() and pixelLength() read either one through find(). A missing point
 * comes back from find() as null and leaves the calculation as NaN, not as an exception. Kind,
 * points and gauge length are checked together in the constructor, and loading builds its result
 * through it as well.
 */
#include "process/records/Measure.h"

#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "imaging/Serialization.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Stands for "no value". Arithmetic carries it along, so a product with it needs no test of its
// own; it compares unequal even to itself, so look for it with std::isnan.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

bool isPointNumber(unsigned number) {
    // The upper bound also keeps number - 1 inside the table that positionsOf() makes maxPoint
    // entries long.
    return number >= 1 && number <= Measure::maxPoint;
}

bool isGaugeLength(double length) {
    return std::isfinite(length) && length > 0;
}

// atan2 in degrees within -180 (left out) to 180: a leg straight to the left is 180 whatever
// the sign of its zero.
double degreesOf(double y, double x) {
    const double angle = std::atan2(y, x) * degreesPerRadian;
    return angle == -180.0 ? 180.0 : angle;
}

// The angle of the vector (dx, dy) of the picture, counter-clockwise on the screen: the
// picture's y points down, so it is turned around before the angle is taken.
double screenAngle(double dx, double dy) {
    // For dy = 0 the negation gives -0.0, and atan2 then yields -180 for a vector to the left, the
    // case degreesOf() turns into 180. A vector of (10, -10) points up to the right and gives 45.
    return degreesOf(-dy, dx);
}

} // namespace

Measure::Measure() = default;

Measure::Measure(Kind kind, unsigned first, unsigned second, unsigned third,
                 std::optional<double> gaugeLength)
    : kind(kind), first(first), second(second), third(third), gaugeLength(gaugeLength) {
    const bool angle = kind == Kind::Angle;
    // A third point on another kind is refused rather than ignored, so equal measures cannot
    // differ in a number that has no effect.
    if (!isPointNumber(first) || !isPointNumber(second) || (angle && !isPointNumber(third)) ||
        (!angle && third != 0))
        throw std::invalid_argument("Measure - Point number out of range");
    if (first == second || (angle && (third == first || third == second)))
        throw std::invalid_argument("Measure - Points must be distinct");
    // Comes before the test of the kind: a gauge length of 0 on a distance is reported as out of
    // range, not as misplaced.
    if (gaugeLength && !isGaugeLength(*gaugeLength))
        throw std::invalid_argument("Measure - Gauge length out of range");
    if (gaugeLength && kind != Kind::Strain)
        throw std::invalid_argument("Measure - Gauge length is for strain only");
}

std::string Measure::name() const {
    const std::string pair = "P" + std::to_string(first) + "-P" + std::to_string(second);
    switch (kind) {
    case Kind::Distance:
        return pair + " distance";
    case Kind::Strain:
        return pair + " strain";
    case Kind::Angle:
        return pair + "-P" + std::to_string(third) + " angle";
    case Kind::Inclination:
        return pair + " angle";
    }
    // Reached only when kind holds a number outside the enumeration.
    return pair;
}

const char* Measure::kindLabel(Kind kind) {
    switch (kind) {
    case Kind::Distance:
        return "Distance";
    case Kind::Strain:
        return "Strain";
    case Kind::Angle:
        return "Angle";
    case Kind::Inclination:
        return "Angle to Horizontal";
    }
    return "";
}

const char* Measure::strainUnitLabel(StrainUnit unit) {
    return unit == StrainUnit::Percent ? "%" : "µε";
}

// Must stay in step with columnValues(): two columns for a distance, pixels first, and one for
// every other kind.
std::vector<std::string> Measure::columnHeaders(StrainUnit unit) const {
    const std::string text = name();
    switch (kind) {
    case Kind::Distance:
        return {text + " [px]", text + " [length unit]"};
    case Kind::Strain:
        return {text + " [" + strainUnitLabel(unit) + "]"};
    case Kind::Angle:
    case Kind::Inclination:
        break;
    }
    return {text + " [°]"};
}

std::vector<double> Measure::columnValues(const Positions& positions,
                                          const Context& context) const {
    if (kind == Kind::Distance)
        return {pixelLength(positions), value(positions, context)};
    return {value(positions, context)};
}

double Measure::value(const Positions& positions, const Context& context) const {
    // An unusable scale becomes NaN here, which makes a distance or a strain with a gauge length
    // NaN without further branches. Angles and strains measured in pixels do not use it.
    const double lengthPerPixel =
        std::isfinite(context.lengthPerPixel) && context.lengthPerPixel > 0 ? context.lengthPerPixel
                                                                            : notANumber;
    switch (kind) {
    case Kind::Distance:
        return pixelLength(positions) * lengthPerPixel;
    case Kind::Strain: {
        // With a gauge length both lengths are in the scale's unit; without one both are in
        // pixels, so that the scale need not be set for a strain.
        const double length =
            gaugeLength ? pixelLength(positions) * lengthPerPixel : pixelLength(positions);
        const double reference = gaugeLength ? *gaugeLength : context.firstLength;
        // Written as a negation so that a NaN reference is caught too; reference <= 0 would let it
        // through. A firstLength left at its default of 0 also ends here.
        if (!(reference > 0))
            return notANumber;
        const double factor = context.strainUnit == StrainUnit::Percent ? 1e2 : 1e6;
        // With a gauge length of 50, 101 pixels at 0.5 units each make 50.5, so the strain is 0.5
        // / 50 = 0.01: 1 in percent, 10000 in µε.
        return (length - reference) / reference * factor;
    }
    case Kind::Angle: {
        const Point2D* from = find(positions, first);
        const Point2D* vertex = find(positions, second);
        const Point2D* to = find(positions, third);
        if (!from || !vertex || !to)
            return notANumber;
        // The turn from one leg to the other, taken from the cross and the dot product so that
        // it is exact near 0° and ±180° alike.
        const double ux = from->getX() - vertex->getX();
        // y is negated in both legs so that a positive cross product means counter-clockwise on
        // the screen.
        const double uy = -(from->getY() - vertex->getY());
        const double vx = to->getX() - vertex->getX();
        const double vy = -(to->getY() - vertex->getY());
        // The sign depends on the order of the legs: from a leg to the right to a leg straight up,
        // cross is positive and dot is 0, giving 90; with the legs exchanged it is -90.
        return degreesOf(ux * vy - uy * vx, ux * vx + uy * vy);
    }
    case Kind::Inclination: {
        const Point2D* from = find(positions, first);
        const Point2D* to = find(positions, second);
        if (!from || !to)
            return notANumber;
        // Runs from the first point to the second, so exchanging them turns the result by 180°.
        return screenAngle(to->getX() - from->getX(), to->getY() - from->getY());
    }
    }
    return notANumber;
}

double Measure::pixelLength(const Positions& positions) const {
    const Point2D* from = find(positions, first);
    const Point2D* to = find(positions, second);
    if (!from || !to)
        return notANumber;
    // The result has the unit of the positions: pixels for picture positions, world lengths for a
    // table from worldPositionsOf().
    return std::hypot(to->getX() - from->getX(), to->getY() - from->getY());
}

double Measure::continueAngle(double previous, double angle) {
    if (std::isnan(previous) || !std::isfinite(angle))
        return angle;
    // Rounding finds how many whole turns separate the two. After 170, an angle of -175 gives -345
    // / 360, rounded to -1, and so becomes 185.
    return angle - 360.0 * std::round((angle - previous) / 360.0);
}

void Measure::unwrapAngles(std::vector<double>& degrees) {
    double previous = notANumber;
    for (double& angle : degrees) {
        if (std::isnan(angle))
            continue;
        // Compares with the value already unwrapped, so turns add up: 170, -170, -10, 10 becomes
        // 170, 190, 350, 370.
        angle = continueAngle(previous, angle);
        previous = angle;
    }
}

void Measure::positionsOf(const std::vector<FollowedPoint>& points, Positions& positions) {
    // Empties every entry first, so a point that is no longer followed does not keep its position
    // from an earlier call.
    positions.assign(maxPoint, std::nullopt);
    // If two points carry the same number, the later one that is not lost wins.
    for (const FollowedPoint& point : points)
        if (isPointNumber(point.number) && !point.lost)
            positions[point.number - 1] = point.position;
}

void Measure::worldPositionsOf(const Positions& picture, const Calibration& calibration,
                               const LengthScale& scale, Positions& world) {
    // world must not be the same table as picture, since this clears it before picture is read.
    world.assign(picture.size(), std::nullopt);
    for (std::size_t k = 0; k < picture.size(); ++k)
        if (picture[k]) {
            const Vector2D turned = calibration.frame().vectorToWorld(
                calibration.toPlane(Vector2D(*picture[k]), scale));
            world[k] = Point2D(turned[0], -turned[1]);
        }
}

bool Measure::operator==(const Measure& other) const {
    // Gauge lengths compare exactly, and an empty one equals only another empty one.
    return kind == other.kind && first == other.first && second == other.second &&
           third == other.third && gaugeLength == other.gaugeLength;
}

const Point2D* Measure::find(const Positions& positions, unsigned number) {
    // The test for 0 must come first, because number - 1 would wrap around in unsigned arithmetic.
    if (number < 1 || number > positions.size() || !positions[number - 1])
        return nullptr;
    const Point2D& point = *positions[number - 1];
    // A position that is not finite counts as missing, so the callers have only null to test for.
    if (!std::isfinite(point.getX()) || !std::isfinite(point.getY()))
        return nullptr;
    // Points into the table, so it holds only as long as the table is left unchanged.
    return &point;
}

template <class Archive> void Measure::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Measure", version, 0);
    const char* owner = "Measure";
    // The archive works on these copies, so a load that is refused halfway has not touched the
    // members.
    unsigned storedKind = static_cast<unsigned>(kind);
    unsigned storedFirst = first;
    unsigned storedSecond = second;
    unsigned storedThird = third;
    bool hasGauge = gaugeLength.has_value();
    double gauge = gaugeLength.value_or(0.0);
    rangedNvp(archive, owner, "Kind", storedKind, 0u, 3u);
    rangedNvp(archive, owner, "First", storedFirst, 1u, maxPoint);
    rangedNvp(archive, owner, "Second", storedSecond, 1u, maxPoint);
    rangedNvp(archive, owner, "Third", storedThird, 0u, maxPoint);
    rangedNvp(archive, owner, "HasGaugeLength", hasGauge);
    // 0 has to pass here because it is stored when there is no gauge length; whether it fits is
    // decided below, together with HasGaugeLength.
    rangedNvp(archive, owner, "GaugeLength", gauge, 0.0, std::numeric_limits<double>::max());
    if constexpr (Archive::is_loading::value) {
        // The items that depend on each other are checked together, in the order they are
        // stored, so that the text names the first one that does not fit the others.
        const Kind loadedKind = static_cast<Kind>(storedKind);
        const bool angle = loadedKind == Kind::Angle;
        if (storedSecond == storedFirst)
            throw std::runtime_error("Measure::serialize - Second out of range");
        // A third point of 0 is refused for an angle and is the only value accepted for the other
        // kinds.
        if (angle ? (storedThird == 0 || storedThird == storedFirst || storedThird == storedSecond)
                  : storedThird != 0)
            throw std::runtime_error("Measure::serialize - Third out of range");
        if (hasGauge && loadedKind != Kind::Strain)
            throw std::runtime_error("Measure::serialize - HasGaugeLength out of range");
        // Without a gauge length the stored number must be exactly 0, so a stray length is refused
        // rather than dropped.
        if (hasGauge ? !isGaugeLength(gauge) : gauge != 0.0)
            throw std::runtime_error("Measure::serialize - GaugeLength out of range");
        *this = Measure(loadedKind, storedFirst, storedSecond, storedThird,
                        hasGauge ? std::optional<double>(gauge) : std::nullopt);
    }
}

ODREL_SERIALIZE_INSTANCES(Measure);
