#pragma once

#include "geometry/Point2D.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <functional>
#include <string>
#include <vector>

// One sample of the followed point: the time it shows, held as the ISO basic text (for example
// 20050816T112307, or 20050816T112307.040000 when the time has a fraction of a second, to the
// microsecond), and the point's pixel position. A Record of a video frame carries that frame's
// time; Records of pictures without a time of their own take the clock's "now".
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
    // Time stamp of the given time, the point's coordinates.
    Record(const Point2D& point, const boost::posix_time::ptime& time);

    const std::string& getTimeStamp() const { return timeStamp; }
    // The stamp's whole seconds: its first 15 characters (20050816T112307), without a fraction.
    std::string getWholeSecondStamp() const { return timeStamp.substr(0, 15); }
    const Point2D& getPoint() const { return point; }
    // The time stamp read back into a time value.
    boost::posix_time::ptime getTime() const;

    // The local time from the clock in place.
    static boost::posix_time::ptime now();
    // Puts clock in place (null: the local clock) and returns the one it replaces.
    static Clock setClock(Clock clock);

    // Persistent form: "TimeStamp" (the text), then "Point" (the Point2D object). A stamp that
    // is not a time in the form this class writes refuses the file with std::runtime_error
    // "Record::serialize - TimeStamp out of range"; a class version above 0 is refused
    // (checkClassVersion).
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    std::string timeStamp;
    Point2D point;
};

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
