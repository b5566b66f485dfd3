#pragma once

#include "geometry/Point2D.h"
#include "process/FollowedPoint.h"

#include <optional>
#include <string>
#include <vector>

class Calibration;
class LengthScale;

// One quantity measured between followed points, named by their numbers (P1, P2, ...):
// - Distance Pi-Pj, in pixels and in the scale's length unit;
// - Strain of Pi-Pj, (L - L0) / L0, with L0 the distance in the series' first Record or a gauge
//   length typed in the scale's length unit, in µε or %;
// - Angle Pi-Pj-Pk at Pj, from the leg Pj-Pi to the leg Pj-Pk, in degrees;
// - Inclination of Pi-Pj: the angle of Pj - Pi against the horizontal (x to the right).
// Angles are signed: counter-clockwise as seen on the screen is positive (the picture's y points
// down), above -180 up to 180 for one sample; along a series see continueAngle. A measure is a
// value: it is checked when it is made and never changes.
class Measure {
public:
    enum class Kind { Distance = 0, Strain = 1, Angle = 2, Inclination = 3 };
    enum class StrainUnit { Microstrain = 0, Percent = 1 };

    // Point numbers run from 1 to maxPoint.
    static constexpr unsigned maxPoint = 64;

    // The pixel positions of the points by number: entry number - 1; an empty entry, or one past
    // the end, is a point that is missing (not followed, or lost).
    using Positions = std::vector<std::optional<Point2D>>;

    // What converts positions into values: the scale's length units per pixel (values in length
    // units are NaN unless it is above 0 and finite) and, for a strain without a gauge length,
    // the distance Pi-Pj in the series' first Record (pixelLength of that Record's positions: in
    // pixels, or in the world for values from worldPositionsOf).
    struct Context {
        double lengthPerPixel = 1.0;
        double firstLength = 0.0;
        StrainUnit strainUnit = StrainUnit::Microstrain;
    };

    // P1-P2 distance.
    Measure();
    // third is the third point of an angle and must be 0 for the other kinds; a gauge length
    // is for a strain only. Throws std::invalid_argument with one of the texts
    // "Measure - Point number out of range" (a point outside 1 to maxPoint, or a third point
    // given to another kind than an angle), "Measure - Points must be distinct",
    // "Measure - Gauge length out of range" (0 or below, or not finite) and
    // "Measure - Gauge length is for strain only".
    Measure(Kind kind, unsigned first, unsigned second, unsigned third = 0,
            std::optional<double> gaugeLength = std::nullopt);

    Kind getKind() const { return kind; }
    unsigned getFirst() const { return first; }
    // The vertex of an angle.
    unsigned getSecond() const { return second; }
    // 0 unless an angle.
    unsigned getThird() const { return third; }
    // Empty: L0 is the distance in the series' first Record.
    const std::optional<double>& getGaugeLength() const { return gaugeLength; }
    bool isAngle() const { return kind == Kind::Angle || kind == Kind::Inclination; }

    // "P1-P2 distance", "P1-P2 strain", "P1-P2-P3 angle", "P1-P2 angle".
    std::string name() const;
    // The kind as a choice names it: "Distance", "Strain", "Angle", "Angle to Horizontal".
    static const char* kindLabel(Kind kind);
    // "µε" or "%".
    static const char* strainUnitLabel(StrainUnit unit);

    // One header a column, with its unit: "P1-P2 distance [px]" and "P1-P2 distance [length
    // unit]"; "P1-P2 strain [µε]" or "[%]"; "P1-P2-P3 angle [°]"; "P1-P2 angle [°]".
    std::vector<std::string> columnHeaders(StrainUnit unit) const;
    // The values of those columns for one Record's positions; NaN where a point is missing.
    std::vector<double> columnValues(const Positions& positions, const Context& context) const;
    // The measure's value in its own unit (the last column: a distance in length units, a
    // strain in the context's unit, an angle in degrees); NaN where a point is missing.
    double value(const Positions& positions, const Context& context) const;
    // The distance Pi-Pj in pixels (the legs' first point and the vertex of an angle); NaN where
    // a point is missing.
    double pixelLength(const Positions& positions) const;

    // The angle plus the multiple of 360° that lies within 180° of previous (a value of the same
    // series before it), so that an angle passing ±180° does not jump. A NaN previous leaves the
    // angle as it is.
    static double continueAngle(double previous, double angle);
    // Applies continueAngle along the series in place, each value against the last value before
    // it that is not NaN (NaN values stay NaN and do not break the continuity).
    static void unwrapAngles(std::vector<double>& degrees);

    // Fills positions from the points a stage follows (a lost point is missing), reusing its
    // storage. Numbers outside 1 to maxPoint are left out.
    static void positionsOf(const std::vector<FollowedPoint>& points, Positions& positions);
    // Fills world with the positions a measure takes to give its values in the world (with a
    // length per pixel of 1 and a strain's first length taken from such positions too): every
    // picture position taken onto the plane of motion (the lens, then the perspective or the
    // scale) and turned into the world frame's axes but not moved, its y mirrored. Lengths and
    // angles do not depend on the origin, so no followed origin is needed; the mirror makes
    // value(), which reads y down and turns counter-clockwise as seen, give angles in the frame's
    // own sense, counted from its x axis. A missing point stays missing; world's storage is
    // reused.
    static void worldPositionsOf(const Positions& picture, const Calibration& calibration,
                                 const LengthScale& scale, Positions& world);

    bool operator==(const Measure& other) const;
    bool operator!=(const Measure& other) const { return !(*this == other); }

    // Persistent form: "Kind", "First", "Second", "Third", "HasGaugeLength", "GaugeLength" (0
    // when there is none). Loading checks every item as the constructor does and refuses the
    // file with std::runtime_error "Measure::serialize - <item> out of range"; a class version
    // above 0 is refused (checkClassVersion).
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // The position of the point with that number, or null when it is missing.
    static const Point2D* find(const Positions& positions, unsigned number);

    Kind kind = Kind::Distance;
    unsigned first = 1;
    unsigned second = 2;
    unsigned third = 0;
    std::optional<double> gaugeLength;
};
