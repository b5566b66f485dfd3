/*
 * Holds the points found at one time and reads and writes them through the serialization archives.
 * The lowest-numbered point lives in the members named first, the rest in others by strictly
 * increasing number, and a firstNumber of 0 means that nothing is held, with others then empty.
 * setPoint and removePoint keep that order by moving points between the two places; the find
 * methods, getPoints and the stored form rely on it. Loading checks numbers and values before it
 * takes them, so that a loaded Record obeys the same order. Time stamps are kept as text, and
 * "now" comes from one replaceable clock shared by the whole program.
 */
#include "process/records/Record.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/collections_save_imp.hpp>
#include <boost/serialization/item_version_type.hpp>

#include "imaging/Serialization.h"
#include "process/PointSource.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/string.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Whole seconds, so a stamp made from this clock has no fraction.
boost::posix_time::ptime localClock() {
    return boost::posix_time::second_clock::local_time();
}

// The static is made at the first call, so a Record built during start-up already finds a clock.
// It is handed out by reference because setClock replaces it in place.
Record::Clock& clockInPlace() {
    static Record::Clock clock = localClock;
    return clock;
}

} // namespace

// firstNumber keeps its default of 1, so this Record counts one point, P1, and is not an empty
// one.
Record::Record() : timeStamp(boost::posix_time::to_iso_string(now())) {}

Record::Record(const Point2D& point) : Record(point, now()) {}

Record::Record(const Point2D& point, const boost::posix_time::ptime& time)
    : timeStamp(boost::posix_time::to_iso_string(time)), point(point.getX(), point.getY()) {}

// firstNumber starts at 0 here instead of its default 1; otherwise a P1 nobody gave would be held
// beside the points added. The points may come in any order, since setPoint sorts them in, and of
// two with the same number the later one wins. When all are lost or there are none, the Record
// stays empty.
Record::Record(const std::vector<FollowedPoint>& points, const boost::posix_time::ptime& time)
    : timeStamp(boost::posix_time::to_iso_string(time)), firstNumber(0) {
    for (const FollowedPoint& followed : points)
        if (!followed.lost)
            setPoint(followed.number, followed.position, followed.match, followed.sigma,
                     followed.rotation, followed.scale);
}

// Leaves position unchanged when it returns false.
bool Record::findPoint(unsigned number, Point2D& position) const {
    // An empty Record has firstNumber 0, so without this check a search for 0 would match it and
    // report a point.
    if (number == 0)
        return false;
    if (number == firstNumber) {
        position = point;
        return true;
    }
    for (const Other& other : others)
        if (other.number == number) {
            position = other.position;
            return true;
        }
    return false;
}

double Record::findMatch(unsigned number) const {
    // The test against 0 keeps an empty Record, whose firstNumber is 0, from answering for a
    // number that names no point.
    if (number != 0 && number == firstNumber)
        return firstMatch;
    for (const Other& other : others)
        if (other.number == number)
            return other.match;
    // The same NaN stands for a point that is not held and for one held without a score; findPoint
    // tells the two apart.
    return std::numeric_limits<double>::quiet_NaN();
}

double Record::findSigma(unsigned number) const {
    if (number != 0 && number == firstNumber)
        return firstSigma;
    for (const Other& other : others)
        if (other.number == number)
            return other.sigma;
    return std::numeric_limits<double>::quiet_NaN();
}

// The result tells only whether the point is held: true can come with NaN in both values.
bool Record::findWarp(unsigned number, double& rotation, double& scale) const {
    if (number != 0 && number == firstNumber) {
        rotation = firstRotation;
        scale = firstScale;
        return true;
    }
    for (const Other& other : others)
        if (other.number == number) {
            rotation = other.rotation;
            scale = other.scale;
            return true;
        }
    return false;
}

// Nothing is sorted here: the first point followed by others is already in increasing order. What
// the vector held before is dropped, also when the Record is empty.
void Record::getPoints(std::vector<FollowedPoint>& points) const {
    points.clear();
    if (firstNumber != 0)
        points.push_back(
            {firstNumber, point, false, firstMatch, firstSigma, firstRotation, firstScale});
    for (const Other& other : others)
        points.push_back({other.number, other.position, false, other.match, other.sigma,
                          other.rotation, other.scale});
}

// Replaces the whole entry, so a value left at its NaN default erases the one held before. Number
// 0 is ignored, being the mark for no point. With P3 first and P5 in others, setting P2 gives P2
// first and P3, P5 in others; setting P4 after that puts it between P3 and P5.
void Record::setPoint(unsigned number, const Point2D& position, double match, double sigma,
                      double rotation, double scale) {
    if (number == 0)
        return;
    const auto setFirst = [&] {
        firstNumber = number;
        point = position;
        firstMatch = match;
        firstSigma = sigma;
        firstRotation = rotation;
        firstScale = scale;
    };
    // With firstNumber 0 others is empty too, so the first place can be filled without looking
    // there.
    if (firstNumber == 0 || number == firstNumber) {
        setFirst();
        return;
    }
    // The first point is the lowest-numbered one: a lower number takes its place and the first
    // moves to the others.
    if (number < firstNumber) {
        // This has to come before setFirst, which overwrites the values being moved. The old first
        // is lower than anything in others, so the front is its place.
        others.insert(others.begin(),
                      Other{firstNumber, point, firstMatch, firstSigma, firstRotation, firstScale});
        setFirst();
        return;
    }
    // Stops at the first number not below the new one: an equal number is replaced, which keeps
    // numbers unique, and otherwise the new point goes in just before it, or at the end.
    auto at = others.begin();
    while (at != others.end() && at->number < number)
        ++at;
    const Other other{number, position, match, sigma, rotation, scale};
    if (at != others.end() && at->number == number)
        *at = other;
    else
        others.insert(at, other);
}

// A number that is not held, 0 included, changes nothing.
void Record::removePoint(unsigned number) {
    if (number != 0 && number == firstNumber) {
        // The last point is going: the position and the values are reset along with the number,
        // because getPoint returns the position without looking at firstNumber.
        if (others.empty()) {
            firstNumber = 0;
            point = Point2D();
            firstMatch = std::numeric_limits<double>::quiet_NaN();
            firstSigma = std::numeric_limits<double>::quiet_NaN();
            firstRotation = std::numeric_limits<double>::quiet_NaN();
            firstScale = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        // The front of others is the next lowest number, so it becomes the first; it is erased
        // only after its values are copied out. Removing P1 from P1, P4, P6 leaves P4 first and P6
        // in others.
        firstNumber = others.front().number;
        point = others.front().position;
        firstMatch = others.front().match;
        firstSigma = others.front().sigma;
        firstRotation = others.front().rotation;
        firstScale = others.front().scale;
        others.erase(others.begin());
        return;
    }
    for (auto at = others.begin(); at != others.end(); ++at)
        if (at->number == number) {
            // Erasing makes the iterator unusable, so the loop must end here; numbers are unique,
            // so there is no second one to find.
            others.erase(at);
            return;
        }
}

// Parses the text at each call, so a caller that needs the time often does better to keep the
// result.
boost::posix_time::ptime Record::getTime() const {
    return boost::posix_time::from_iso_string(timeStamp);
}

boost::posix_time::ptime Record::now() {
    return clockInPlace()();
}

// The clock in place is shared by the whole program, so a replacement affects later Records
// everywhere until the returned clock is put back. An empty function is turned into the local
// clock, which lets now call what is in place without a test.
Record::Clock Record::setClock(Clock clock) {
    Clock previous = std::move(clockInPlace());
    clockInPlace() = clock ? std::move(clock) : Clock(localClock);
    return previous;
}

namespace {

// Whether the stamp is one this program writes: a time that reads back into the same text, so
// that everything that reads a Record's time (the CSV, the Records window) can.
bool isTimeStamp(const std::string& stamp) {
    // The parser reports some malformed text by throwing; that is turned into false, so that
    // serialize refuses any bad stamp with its own message.
    try {
        const boost::posix_time::ptime time = boost::posix_time::from_iso_string(stamp);
        // Comparing the text written back refuses other spellings of a valid time:
        // 20050816T112307.04 fails, because the fraction is written with six digits, as .040000.
        return !time.is_special() && boost::posix_time::to_iso_string(time) == stamp;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether a turn and a scale are ones a stored Record may hold; negated comparisons, so that a
// value that is not a number is refused too.
// What reading takes back of each value; a value outside is not stored, so that a file this
// program writes always loads (a score can come out a rounding above 1).
bool isStoredMatch(double match) {
    // A NaN fails both comparisons, so a missing score counts as one that cannot be stored. The
    // three checks below work the same way.
    return match >= -1 && match <= 1;
}

bool isStoredSigma(double sigma) {
    return sigma >= 0 && sigma <= Record::maxSigma;
}

bool isStoredRotation(double rotation) {
    return rotation >= -Record::maxRotation && rotation <= Record::maxRotation;
}

bool isStoredScale(double scale) {
    // Zero is excluded here, unlike for the uncertainty, where 0 is a valid value.
    return scale > 0 && scale <= Record::maxScale;
}

} // namespace

// The order of the items is the format: what the saving branch writes, the loading branch must
// read in the same order and under the same version conditions. A new item belongs at the end,
// behind a higher class version, with a value for older files that lack it.
template <class Archive> void Record::serialize(Archive& archive, unsigned version) {
    using boost::serialization::make_nvp;
    checkClassVersion(archive, "Record", version, boost::serialization::version<Record>::value);
    if constexpr (Archive::is_saving::value) {
        archive& boost::serialization::make_nvp("TimeStamp", timeStamp);
    } else {
        // Read into a local first, so that a refused stamp never reaches the member.
        std::string stamp;
        archive& boost::serialization::make_nvp("TimeStamp", stamp);
        if (!isTimeStamp(stamp))
            throw std::runtime_error("Record::serialize - TimeStamp out of range");
        timeStamp = std::move(stamp);
    }
    archive& make_nvp("Point", point);
    // A version 0 item ends after its point. The rest is set by hand because the Record being
    // loaded into may hold values from before.
    if (version < 1) {
        if constexpr (Archive::is_loading::value) {
            firstNumber = 1;
            firstMatch = std::numeric_limits<double>::quiet_NaN();
            firstSigma = std::numeric_limits<double>::quiet_NaN();
            firstRotation = std::numeric_limits<double>::quiet_NaN();
            firstScale = std::numeric_limits<double>::quiet_NaN();
            others.clear();
        }
        return;
    }
    if constexpr (Archive::is_saving::value) {
        archive << make_nvp("Number", firstNumber);
        // Written as unsigned, the type that loading reads it into.
        const unsigned count = static_cast<unsigned>(others.size());
        archive << make_nvp("Others", count);
        for (const Other& other : others) {
            archive << make_nvp("Number", other.number);
            archive << make_nvp("Point", other.position);
        }
        // The scores are stored only when every point has one reading takes back: the archives
        // of text cannot hold a NaN.
        bool matched = firstNumber != 0 && isStoredMatch(firstMatch);
        for (const Other& other : others)
            matched = matched && isStoredMatch(other.match);
        rangedNvp(archive, "Record", "Matched", matched);
        if (matched) {
            archive << make_nvp("Match", firstMatch);
            for (const Other& other : others)
                archive << make_nvp("Match", other.match);
        }
        if (version < 2)
            return;
        // Decided apart from the scores, so a Record without scores can still store its
        // uncertainties.
        bool sigmas = firstNumber != 0 && isStoredSigma(firstSigma);
        for (const Other& other : others)
            sigmas = sigmas && isStoredSigma(other.sigma);
        rangedNvp(archive, "Record", "Sigmas", sigmas);
        if (sigmas) {
            archive << make_nvp("Sigma", firstSigma);
            for (const Other& other : others)
                archive << make_nvp("Sigma", other.sigma);
        }
        // Stored only when every point has one its reading takes back, so that a file this
        // program writes always loads.
        bool warps =
            firstNumber != 0 && isStoredRotation(firstRotation) && isStoredScale(firstScale);
        for (const Other& other : others)
            warps = warps && isStoredRotation(other.rotation) && isStoredScale(other.scale);
        rangedNvp(archive, "Record", "Warps", warps);
        // Rotation and scale share one switch and alternate point by point, the order readWarp
        // expects.
        if (warps) {
            archive << make_nvp("Rotation", firstRotation);
            archive << make_nvp("Scale", firstScale);
            for (const Other& other : others) {
                archive << make_nvp("Rotation", other.rotation);
                archive << make_nvp("Scale", other.scale);
            }
        }
    } else {
        const auto outOfRange = [](const char* item) {
            return std::runtime_error(std::string("Record::serialize - ") + item + " out of range");
        };
        unsigned number = 0;
        archive >> make_nvp("Number", number);
        if (number > maxNumber)
            throw outOfRange("Number");
        unsigned count = 0;
        archive >> make_nvp("Others", count);
        // Checked before anything is sized by it.
        if (count > PointSource::maxPoints - 1)
            throw outOfRange("Others");
        // Others may hold points only when there is a first one, the rule setPoint and removePoint
        // keep.
        if (number == 0 && count != 0)
            throw outOfRange("Number");
        firstNumber = number;
        others.clear();
        others.reserve(count);
        // Starting from the first point's number makes the check below cover it too: after a first
        // of 3, the numbers 5, 8 pass, while 2 or a second 5 is refused.
        unsigned previous = number;
        for (unsigned i = 0; i < count; ++i) {
            unsigned other = 0;
            archive >> make_nvp("Number", other);
            if (other <= previous || other > maxNumber)
                throw outOfRange("Number");
            previous = other;
            // Read in its place, which the reserve keeps, so that the archive's record of
            // where it put the point stays true.
            const double none = std::numeric_limits<double>::quiet_NaN();
            others.push_back(Other{other, Point2D(), none, none, none, none});
            archive >> make_nvp("Point", others.back().position);
        }
        // Cleared before the switch is read, so that a score from an earlier use of this object
        // does not survive when the file has none.
        firstMatch = std::numeric_limits<double>::quiet_NaN();
        bool matched = false;
        rangedNvp(archive, "Record", "Matched", matched);
        // Saving never turns the switch on without a point, and there would be no point to give
        // the score to.
        if (matched && number == 0)
            throw outOfRange("Matched");
        if (matched) {
            // The value goes through a local, so only a checked score reaches the point.
            const auto readMatch = [&archive, &outOfRange](double& match) {
                double stored = 0;
                archive >> make_nvp("Match", stored);
                // isStoredMatch refuses a score that is not a number too.
                if (!isStoredMatch(stored))
                    throw outOfRange("Match");
                match = stored;
            };
            readMatch(firstMatch);
            for (Other& other : others)
                readMatch(other.match);
        }
        // Older Records hold no uncertainty and no warp: they are unknown.
        firstSigma = std::numeric_limits<double>::quiet_NaN();
        firstRotation = std::numeric_limits<double>::quiet_NaN();
        firstScale = std::numeric_limits<double>::quiet_NaN();
        // A version 1 item ends here; reading on would take the data that follows it.
        if (version < 2)
            return;
        bool sigmas = false;
        rangedNvp(archive, "Record", "Sigmas", sigmas);
        if (sigmas && number == 0)
            throw outOfRange("Sigmas");
        if (sigmas) {
            const auto readSigma = [&archive, &outOfRange](double& sigma) {
                double stored = 0;
                archive >> make_nvp("Sigma", stored);
                if (!isStoredSigma(stored))
                    throw outOfRange("Sigma");
                sigma = stored;
            };
            readSigma(firstSigma);
            for (Other& other : others)
                readSigma(other.sigma);
        }
        bool warps = false;
        rangedNvp(archive, "Record", "Warps", warps);
        if (warps && number == 0)
            throw outOfRange("Warps");
        if (warps) {
            const auto readWarp = [&archive, &outOfRange](double& rotation, double& scale) {
                double stored = 0;
                archive >> make_nvp("Rotation", stored);
                if (!isStoredRotation(stored))
                    throw outOfRange("Rotation");
                rotation = stored;
                archive >> make_nvp("Scale", stored);
                if (!isStoredScale(stored))
                    throw outOfRange("Scale");
                scale = stored;
            };
            readWarp(firstRotation, firstScale);
            for (Other& other : others)
                readWarp(other.rotation, other.scale);
        }
    }
}

ODREL_SERIALIZE_INSTANCES(Record);

// Saving uses the library's collection form; loading reads that form by hand, so its order of
// count, item version and items must match what the library writes.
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
        // Archives of library version 3 or lower have no item version here, and trying to read one
        // would consume part of the first item. The value is read only to get past it.
        if (boost::archive::library_version_type(3) < archive.get_library_version())
            archive >> make_nvp("item_version", itemVersion);
        series.clear();
        for (std::size_t i = 0; i < count; ++i) {
            Record record;
            archive >> make_nvp("item", record);
            series.push_back(record);
            // push_back stored a copy, so the archive is told that the object it loaded at record
            // now lives in the vector; otherwise its tracking would point at a local about to be
            // destroyed.
            archive.reset_object_address(&series.back(), &record);
        }
    }
}

// The template is only declared in the header, so other source files link against these two
// instances. Another archive type needs its own line here.
template void serialize(boost::archive::polymorphic_iarchive&, std::vector<Record>&, unsigned);
template void serialize(boost::archive::polymorphic_oarchive&, std::vector<Record>&, unsigned);
