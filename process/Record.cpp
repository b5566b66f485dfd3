/*
 * Stamps a point with a time kept as ISO text, taken from one replaceable clock shared by all
 * Records unless the caller passes a time.
 */
#include "process/Record.h"

#include "imaging/Serialization.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/string.hpp>

namespace {

// Whole seconds, so Records made within the same second carry equal stamps.
boost::posix_time::ptime localClock() {
    return boost::posix_time::second_clock::local_time();
}

Record::Clock& clockInPlace() {
    static Record::Clock clock = localClock;
    return clock;
}

} // namespace

Record::Record() : timeStamp(boost::posix_time::to_iso_string(now())) {}

Record::Record(const Point2D& point) : Record(point, now()) {}

Record::Record(const Point2D& point, const boost::posix_time::ptime& time)
    : timeStamp(boost::posix_time::to_iso_string(time)), point(point.getX(), point.getY()) {}

boost::posix_time::ptime Record::getTime() const {
    return boost::posix_time::from_iso_string(timeStamp);
}

boost::posix_time::ptime Record::now() {
    return clockInPlace()();
}

// Hands back the replaced clock so that a caller can restore it; an empty clock selects local
// time, which keeps now() callable.
Record::Clock Record::setClock(Clock clock) {
    Clock previous = std::move(clockInPlace());
    clockInPlace() = clock ? std::move(clock) : Clock(localClock);
    return previous;
}

template <class Archive> void Record::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("TimeStamp", timeStamp);
    archive& boost::serialization::make_nvp("Point", point);
}

ODREL_SERIALIZE_INSTANCES(Record);
