#include "process/records/Record.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/collections_save_imp.hpp>
#include <boost/serialization/item_version_type.hpp>

#include "imaging/Serialization.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/string.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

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

Record::Clock Record::setClock(Clock clock) {
    Clock previous = std::move(clockInPlace());
    clockInPlace() = clock ? std::move(clock) : Clock(localClock);
    return previous;
}

namespace {

// Whether the stamp is one this program writes: a time that reads back into the same text, so
// that everything that reads a Record's time (the CSV, the Records window) can.
bool isTimeStamp(const std::string& stamp) {
    try {
        const boost::posix_time::ptime time = boost::posix_time::from_iso_string(stamp);
        return !time.is_special() && boost::posix_time::to_iso_string(time) == stamp;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

template <class Archive> void Record::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Record", version, 0);
    if constexpr (Archive::is_saving::value) {
        archive& boost::serialization::make_nvp("TimeStamp", timeStamp);
    } else {
        std::string stamp;
        archive& boost::serialization::make_nvp("TimeStamp", stamp);
        if (!isTimeStamp(stamp))
            throw std::runtime_error("Record::serialize - TimeStamp out of range");
        timeStamp = std::move(stamp);
    }
    archive& boost::serialization::make_nvp("Point", point);
}

ODREL_SERIALIZE_INSTANCES(Record);

template <class Archive> void serialize(Archive& archive, std::vector<Record>& series, unsigned) {
    using boost::serialization::collection_size_type;
    using boost::serialization::item_version_type;
    using boost::serialization::make_nvp;
    if constexpr (Archive::is_saving::value) {
        boost::serialization::stl::save_collection(archive, series,
                                                   collection_size_type(series.size()));
    } else {
        collection_size_type count;
        archive >> make_nvp("count", count);
        item_version_type itemVersion(0);
        if (boost::archive::library_version_type(3) < archive.get_library_version())
            archive >> make_nvp("item_version", itemVersion);
        series.clear();
        for (std::size_t i = 0; i < count; ++i) {
            Record record;
            archive >> make_nvp("item", record);
            series.push_back(record);
            archive.reset_object_address(&series.back(), &record);
        }
    }
}

template void serialize(boost::archive::polymorphic_iarchive&, std::vector<Record>&, unsigned);
template void serialize(boost::archive::polymorphic_oarchive&, std::vector<Record>&, unsigned);
