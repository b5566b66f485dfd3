#pragma once

#include "geometry/Point2D.h"
#include "process/FollowedPoint.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/serialization/version.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

// One sample of the followed points: the time it shows, held as the ISO basic text (for example
// 20050816T112307, or 20050816T112307.040000 when the time has a fraction of a second, to the
// microsecond), and the pixel positions of the points found at that time, each by the number of
// its name (P1, P2, ...). A point that was lost or not followed then is not held. A Record of a
// video frame carries that frame's time; Records of pictures without a time of their own take the
// clock's "now". A Record of one point holds it without an allocation of its own.
class Record {
public:
    // The source of "now". The program uses the local clock in whole seconds; tests put their
    // own in place through ClockOverride.
    using Clock = std::function<boost::posix_time::ptime()>;
    class ClockOverride;

    // Time stamp now, point (0, 0).
    Record();
    // Time stamp now, the point's coordinates.
    explicit Record(const Point2D& point);
    // Time stamp of the given time, the point's coordinates (as P1).
    Record(const Point2D& point, const boost::posix_time::ptime& time);
    // Time stamp of the given time, the points that are not lost.
    Record(const std::vector<FollowedPoint>& points, const boost::posix_time::ptime& time);

    const std::string& getTimeStamp() const { return timeStamp; }
    // The stamp's whole seconds: its first 15 characters (20050816T112307), without a fraction.
    std::string getWholeSecondStamp() const { return timeStamp.substr(0, 15); }
    // The position of the lowest-numbered point held (P1 for a Record of one point); (0, 0)
    // when none is held.
    const Point2D& getPoint() const { return point; }
    // The number of the lowest-numbered point held; 0 when none is held.
    unsigned getFirstNumber() const { return firstNumber; }
    // The point with that number: true, with its position, when the Record holds it.
    bool findPoint(unsigned number, Point2D& position) const;
    // The match score of the point with that number (FollowedPoint::match); NaN when the Record
    // does not hold the point or holds no score for it.
    double findMatch(unsigned number) const;
    // The position's standard uncertainty in pixels of the point with that number
    // (FollowedPoint::sigma); NaN when the Record does not hold the point or holds none for it.
    double findSigma(unsigned number) const;
    // The warp since its pick of the point with that number (FollowedPoint::rotation and scale):
    // false, values unchanged, when the Record does not hold the point; otherwise true, with NaN
    // for a warp it does not hold.
    bool findWarp(unsigned number, double& rotation, double& scale) const;
    // The number of points held.
    std::size_t getPointCount() const { return (firstNumber != 0 ? 1 : 0) + others.size(); }
    // Fills points with the points held, by increasing number (none of them lost), with their
    // match scores, uncertainties and warps.
    void getPoints(std::vector<FollowedPoint>& points) const;
    // Holds the point with that number at position, with that match score, uncertainty, turn
    // and scale (NaN: none), in place of the one held under it.
    void setPoint(unsigned number, const Point2D& position,
                  double match = std::numeric_limits<double>::quiet_NaN(),
                  double sigma = std::numeric_limits<double>::quiet_NaN(),
                  double rotation = std::numeric_limits<double>::quiet_NaN(),
                  double scale = std::numeric_limits<double>::quiet_NaN());
    // Holds the point with that number no more.
    void removePoint(unsigned number);
    // The time stamp read back into a time value.
    boost::posix_time::ptime getTime() const;

    // The local time from the clock in place.
    static boost::posix_time::ptime now();
    // Puts clock in place (null: the local clock) and returns the one it replaces.
    static Clock setClock(Clock clock);

    // The highest point number a stored Record may hold.
    static constexpr unsigned maxNumber = 65535;
    // The largest uncertainty (pixels) a stored Record may hold: beyond any frame's size.
    static constexpr double maxSigma = 1e5;
    // The largest turn (degrees, either way) and scale a stored Record may hold: a turn may be
    // counted on past a full one, but not to where a degree no longer tells.
    static constexpr double maxRotation = 1e6;
    static constexpr double maxScale = 1e3;

    // Persistent form: "TimeStamp" (the text), then "Point" (the Point2D object), and from
    // class version 1 on "Number" (the number of the point in "Point", 0 for none), "Others"
    // (a count, at most PointSource::maxPoints - 1, then for each further point by increasing
    // number its "Number" and "Point"), "Matched" (a switch: whether every point held has a
    // match score) and, when it is on, a "Match" per point in the same order, -1 to 1; a Record
    // where some but not all points have a score stores none. A Record of version 0 holds its
    // "Point" as P1, without a score. A match outside -1 to 1 or not a number is refused with
    // "Record::serialize - Match out of range". A stamp
    // that is not a time in the form this class writes refuses the file with std::runtime_error
    // "Record::serialize - TimeStamp out of range", a number above maxNumber, not above the one
    // before, or 0 with others held, "Record::serialize - Number out of range", and a count above
    // the most "Record::serialize - Others out of range". From class version 2 on, after the
    // scores, "Sigmas" (a switch: whether every point held has an uncertainty) and, when it is on,
    // a "Sigma" per point in the same order, 0 to maxSigma pixels; a Record of an older version
    // holds none. An uncertainty that is negative, above maxSigma or not a number is refused with
    // "Record::serialize - Sigma out of range". Then, in version 2 as well, "Warps" (a switch:
    // whether every point held has a turn and a scale) and, when it is on, a "Rotation" and a
    // "Scale" per point in the same order: a turn within ±maxRotation degrees and a scale above 0
    // and at most maxScale, else refused with "Record::serialize - Rotation out of range" or
    // "Record::serialize - Scale out of range" (not a number included); a Record of an older
    // version holds no warp. A class version above 2 is refused.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    struct Other {
        unsigned number;
        Point2D position;
        double match;
        double sigma;
        double rotation;
        double scale;
    };

    std::string timeStamp;
    Point2D point;
    unsigned firstNumber = 1;
    double firstMatch = std::numeric_limits<double>::quiet_NaN();
    double firstSigma = std::numeric_limits<double>::quiet_NaN();
    double firstRotation = std::numeric_limits<double>::quiet_NaN();
    double firstScale = std::numeric_limits<double>::quiet_NaN();
    // The points held beyond the first, by increasing number.
    std::vector<Other> others;
};

BOOST_CLASS_VERSION(Record, 2)

// Puts a clock in place for the guard's lifetime, then restores the clock it replaced.
class Record::ClockOverride {
public:
    explicit ClockOverride(Clock clock) : previous(Record::setClock(std::move(clock))) {}
    ~ClockOverride() { Record::setClock(std::move(previous)); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    Clock previous;
};

// The stored form of a series is the serialization library's own for a vector. Reading takes
// one Record at a time instead of making all of them first, so that a damaged count cannot make
// the reader build millions of time-stamped Records before it meets the end of the file.
template <class Archive>
void serialize(Archive& archive, std::vector<Record>& series, unsigned version);
