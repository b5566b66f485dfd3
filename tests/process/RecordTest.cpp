/*
 * Checks how a Record takes its time stamp, keeps numbered points in order, and survives being
 * saved and loaded. Tests that need a known time hold a ControlledClock, which a Record made
 * without a time reads, so that stamps can be compared with fixed text. The archive tests save
 * Records, load them into another object and compare the two; those of RecordArchiveTest run once
 * per archive kind. Older and damaged forms come from saving a valid Record as XML and editing the
 * text, so they depend on the exact items and class version that Record writes.
 */
#include "process/records/Record.h"

#include "process/records/Recording.h"

#include "ArchiveTesting.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using archive_testing::childNames;
using archive_testing::Kind;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

// A clock the test sets.
struct ControlledClock {
    // Declared before the guard, so it is set before the override is installed and outlives it on
    // destruction.
    ptime now = time_from_string("2005-08-16 11:23:07");
    // The lambda holds this object's address and reads the time at each call: a test only has to
    // assign to now, but the object must stay where it was made.
    Record::ClockOverride guard{[this] { return now; }};
};

} // namespace

// The stamp is the date, a T and the time without separators: 2005-08-16 11:23:07 becomes
// 20050816T112307. A Record made without a point has its point at the origin.
TEST(RecordTest, TakesTheClockSecondAsIsoBasicText) {
    ControlledClock clock;
    const Record record;
    EXPECT_EQ(record.getTimeStamp(), "20050816T112307");
    EXPECT_EQ(record.getPoint().getX(), 0.0);
    EXPECT_EQ(record.getPoint().getY(), 0.0);
    EXPECT_EQ(record.getTime(), clock.now);
}

// Neither 0.1 nor -2.5e-7 is exact in binary, and the comparison allows no tolerance, so passing
// them through float or shortened decimal text would fail here.
TEST(RecordTest, KeepsThePointsCoordinatesExactly) {
    ControlledClock clock;
    const Record record(Point2D(0.1, -2.5e-7));
    EXPECT_EQ(record.getPoint().getX(), 0.1);
    EXPECT_EQ(record.getPoint().getY(), -2.5e-7);
    EXPECT_EQ(record.getTimeStamp(), "20050816T112307");
}

// The real clock cannot be predicted, so the Record's time is bracketed by two readings. They may
// all fall in the same second, hence the comparisons that allow equality.
TEST(RecordTest, WithoutOverrideUsesTheLocalClockInWholeSeconds) {
    const ptime before = boost::posix_time::second_clock::local_time();
    const Record record;
    const ptime after = boost::posix_time::second_clock::local_time();
    // Eight digits of date, the T and six of time make 15 characters; a fraction of a second would
    // make the stamp longer.
    EXPECT_EQ(record.getTimeStamp().size(), 15u);
    EXPECT_GE(record.getTime(), before);
    EXPECT_LE(record.getTime(), after);
}

// Overrides nest: the end of the inner scope must bring back the outer clock, not the system's.
// Otherwise the last stamp would be that of the moment the test runs.
TEST(RecordTest, ClockOverrideRestoresTheClockItReplaced) {
    ControlledClock outer;
    {
        Record::ClockOverride inner([] { return time_from_string("1999-12-31 23:59:59"); });
        EXPECT_EQ(Record().getTimeStamp(), "19991231T235959");
    }
    EXPECT_EQ(Record().getTimeStamp(), "20050816T112307");
}

// Stamps do not identify a Record: two made within one clock second are equal in both text and
// time.
TEST(RecordTest, RecordsOfOneClockSecondHaveEqualTimes) {
    ControlledClock clock;
    const Record first;
    const Record second(Point2D(5, 5));
    EXPECT_EQ(first.getTimeStamp(), second.getTimeStamp());
    EXPECT_EQ(first.getTime(), second.getTime());
}

// Text order matches time order because the fields run from year to second, each padded to a fixed
// width. The step from 09:59:59 to 10:00:00 would sort wrongly if the hour lost its zero. The
// years 1400 and 9999 are the limits of Boost's dates.
TEST(RecordTest, StampsSortChronologicallyAsText) {
    const std::vector<std::string> times = {"1400-01-01 00:00:00", "1999-12-31 23:59:59",
                                            "2000-01-01 00:00:00", "2005-08-16 09:59:59",
                                            "2005-08-16 10:00:00", "9999-12-31 23:59:59"};
    std::vector<std::string> stamps;
    for (const std::string& time : times) {
        // Made anew for each time, so its override ends with the pass of the loop.
        ControlledClock clock;
        clock.now = time_from_string(time);
        stamps.push_back(Record().getTimeStamp());
    }
    for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_LT(stamps[i - 1], stamps[i]) << times[i - 1] << " / " << times[i];
}

// A Record takes the clock as it is, without holding it to the latest time seen, so Records made
// later can carry earlier stamps.
TEST(RecordTest, AClockSetBackGivesAnEarlierStamp) {
    ControlledClock clock;
    const Record before;
    clock.now -= boost::posix_time::hours(1);
    const Record after;
    EXPECT_LT(after.getTimeStamp(), before.getTimeStamp());
    EXPECT_LT(after.getTime(), before.getTime());
}

// One series of two Records gives an outer count of 1 and an inner count of 2. The order of the
// items matters as well as their names, since an XML archive is read back in the order it was
// written.
TEST(RecordTest, XmlFormHoldsTimeStampThenPoint) {
    ControlledClock clock;
    Recording::SeriesList list = {{Record(Point2D(1, 2)), Record(Point2D(3, 4))}};
    const auto tree = archive_testing::parseXml(archive_testing::save(Kind::Xml, "Records", list));
    const auto& records = tree.get_child("boost_serialization.Records");
    EXPECT_EQ(records.get<int>("count"), 1);
    const auto& series = records.get_child("item");
    EXPECT_EQ(series.get<int>("count"), 2);
    const auto& record = series.get_child("item");
    EXPECT_EQ(childNames(record),
              (std::vector<std::string>{"TimeStamp", "Point", "Number", "Others", "Matched",
                                        "Sigmas", "Warps"}));
    // The first point's number stands in Number and the points after it are counted in Others, so
    // a Record of one point has 1 and 0.
    EXPECT_EQ(record.get<int>("Number"), 1);
    EXPECT_EQ(record.get<int>("Others"), 0);
    EXPECT_EQ(record.get<std::string>("TimeStamp"), "20050816T112307");
    EXPECT_EQ(childNames(record.get_child("Point")),
              (std::vector<std::string>{"Geometry2D", "Point"}));
}

TEST(RecordTest, EmptySeriesListSavesACountOfZeroAndLoadsEmpty) {
    Recording::SeriesList empty;
    const std::string text = archive_testing::save(Kind::Xml, "Records", empty);
    const auto tree = archive_testing::parseXml(text);
    const auto& records = tree.get_child("boost_serialization.Records");
    EXPECT_EQ(records.get<int>("count"), 0);
    EXPECT_EQ(records.count("item"), 0u);

    // Starts with a Record in it, so that the check for empty shows that loading replaces what the
    // list held.
    Recording::SeriesList loaded = {{Record()}};
    archive_testing::load(Kind::Xml, text, "Records", loaded);
    EXPECT_TRUE(loaded.empty());
}

// Holds no state of its own; the parameter is the archive kind that each test saves and loads
// with.
class RecordArchiveTest : public testing::TestWithParam<Kind> {};

// Saving and loading happen under different clocks. A stamp taken while loading would show the
// year 2030 instead of the stored time.
TEST_P(RecordArchiveTest, StampsAndPointsComeBackFromTheFileNotTheLoadTime) {
    Recording::SeriesList list(2);
    {
        ControlledClock clock;
        for (int i = 0; i < 3; ++i) {
            list[0].emplace_back(Point2D(i + 0.1, -i * 1e-9));
            // Steps of 31 seconds carry into the minute: 11:23:07, 11:23:38, 11:24:09.
            clock.now += boost::posix_time::seconds(31);
        }
        clock.now = time_from_string("1999-12-31 23:59:59");
        list[1].emplace_back(Point2D(1.0 / 3, 640));
    }
    const std::string saved = archive_testing::save(GetParam(), "Records", list);

    ControlledClock loadTime;
    loadTime.now = time_from_string("2030-01-01 00:00:00");
    Recording::SeriesList loaded;
    archive_testing::load(GetParam(), saved, "Records", loaded);
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_EQ(loaded[0].size(), 3u);
    ASSERT_EQ(loaded[1].size(), 1u);
    EXPECT_EQ(loaded[0][0].getTimeStamp(), "20050816T112307");
    EXPECT_EQ(loaded[0][1].getTimeStamp(), "20050816T112338");
    EXPECT_EQ(loaded[0][2].getTimeStamp(), "20050816T112409");
    EXPECT_EQ(loaded[1][0].getTimeStamp(), "19991231T235959");
    for (std::size_t s = 0; s < list.size(); ++s)
        for (std::size_t r = 0; r < list[s].size(); ++r) {
            EXPECT_EQ(loaded[s][r].getPoint().getX(), list[s][r].getPoint().getX());
            EXPECT_EQ(loaded[s][r].getPoint().getY(), list[s][r].getPoint().getY());
            EXPECT_EQ(loaded[s][r].getTime(), list[s][r].getTime());
        }
}

// Also covers the RecordArchiveTest cases defined further down, as GoogleTest combines tests and
// parameters only once all are registered.
INSTANTIATE_TEST_SUITE_P(AllKinds, RecordArchiveTest, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

// A fraction is written only when there is one, with all six digits: 40000 microseconds give
// .040000, and 1000001 carry into the next second as 130001.000001. 999999 must stay in its second
// rather than be rounded up.
TEST_P(RecordArchiveTest, SubSecondStampsKeepTheirMicrosecondsWholeSecondsStayAsTheyWere) {
    const ptime start = time_from_string("2026-12-21 13:00:00");
    Recording::SeriesList list(1);
    for (const long micro : {0L, 40000L, 1000001L, 999999L})
        list[0].emplace_back(Point2D(micro, 1), start + boost::posix_time::microseconds(micro));
    EXPECT_EQ(list[0][0].getTimeStamp(), "20261221T130000");
    EXPECT_EQ(list[0][1].getTimeStamp(), "20261221T130000.040000");
    EXPECT_EQ(list[0][2].getTimeStamp(), "20261221T130001.000001");
    EXPECT_EQ(list[0][3].getTimeStamp(), "20261221T130000.999999");
    // Picture names take the whole seconds only.
    EXPECT_EQ(list[0][1].getWholeSecondStamp(), "20261221T130000");

    Recording::SeriesList loaded;
    archive_testing::load(GetParam(), archive_testing::save(GetParam(), "Records", list), "Records",
                          loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(loaded[0][r].getTimeStamp(), list[0][r].getTimeStamp());
        EXPECT_EQ(loaded[0][r].getTime(), list[0][r].getTime());
    }
    // Measured from the start rather than from the other list, so a fraction lost on both sides
    // alike would still show.
    EXPECT_EQ((loaded[0][1].getTime() - start).total_microseconds(), 40000);
}

namespace {

// The numbers and positions a Record holds, in its order.
std::vector<std::pair<unsigned, double>> held(const Record& record) {
    // Only x is returned below, so tests using this give each point an x that tells it from the
    // others.
    std::vector<FollowedPoint> points;
    record.getPoints(points);
    std::vector<std::pair<unsigned, double>> numbers;
    for (const FollowedPoint& point : points)
        numbers.emplace_back(point.number, point.position.getX());
    return numbers;
}

using Held = std::vector<std::pair<unsigned, double>>;

} // namespace

// The points are given as 3, 1, 2, 5 with 2 marked lost, and come out as 1, 3, 5: the Record sorts
// them itself and callers need not.
TEST(RecordTest, HoldsTheFoundPointsByNumberAndLeavesOutTheLostOnes) {
    ControlledClock clock;
    const Record record({{3, Point2D(30, 0), false},
                         {1, Point2D(10, 0), false},
                         {2, Point2D(20, 0), true},
                         {5, Point2D(50, 0), false}},
                        clock.now);
    EXPECT_EQ(held(record), (Held{{1, 10}, {3, 30}, {5, 50}}));
    EXPECT_EQ(record.getFirstNumber(), 1u);
    EXPECT_EQ(record.getPointCount(), 3u);
    Point2D at;
    EXPECT_FALSE(record.findPoint(2, at));
    EXPECT_FALSE(record.findPoint(0, at));
    // Asserted, because the position read next is only meaningful if the point was found.
    ASSERT_TRUE(record.findPoint(5, at));
    EXPECT_EQ(at.getX(), 50.0);

    const Record none({{1, Point2D(1, 1), true}}, clock.now);
    EXPECT_EQ(none.getPointCount(), 0u);
    // Zero is the first number of a Record without points, whether none were given or, as here,
    // all were lost.
    EXPECT_EQ(none.getFirstNumber(), 0u);
    EXPECT_FALSE(none.findPoint(1, at));
}

// The steps build on one another: each changes the Record that the one before left, so moving or
// inserting a step changes what the later ones must expect.
TEST(RecordTest, PointsAddedAndRemovedKeepTheOrderOfTheirNumbers) {
    ControlledClock clock;
    struct Step {
        const char* name;
        bool add;
        unsigned number;
        // Everything the Record holds after the step, not just the point it touched.
        Held expected;
    };
    const Step steps[] = {
        {"a higher number goes last", true, 4, {{2, 2}, {4, 4}}},
        {"a lower one takes the first place", true, 1, {{1, 1}, {2, 2}, {4, 4}}},
        {"one between", true, 3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"a number held is moved", true, 3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"the first removed gives its place to the next", false, 1, {{2, 2}, {3, 3}, {4, 4}}},
        {"one in the middle", false, 3, {{2, 2}, {4, 4}}},
        {"a number not held", false, 7, {{2, 2}, {4, 4}}},
        {"all removed", false, 2, {{4, 4}}},
        {"the last", false, 4, {}},
        {"added to an empty Record", true, 6, {{6, 6}}},
    };
    Record record({{2, Point2D(2, 0), false}}, clock.now);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.add)
            record.setPoint(step.number, Point2D(step.number, 0));
        else
            record.removePoint(step.number);
        // Comparing the whole content also shows that the other points kept their places and that
        // removing number 7, which is not held, changes nothing.
        EXPECT_EQ(held(record), step.expected);
        EXPECT_EQ(record.getFirstNumber(), step.expected.empty() ? 0u : step.expected[0].first);
    }
}

// The four Records cover a gap in the numbers (1, 2, 9), a first number other than 1, no points at
// all, and the constructor that takes a single position.
TEST_P(RecordArchiveTest, SeveralPointsAndRecordsWithoutPointsRoundTrip) {
    ControlledClock clock;
    Recording::SeriesList list(1);
    list[0].emplace_back(std::vector<FollowedPoint>{{1, Point2D(1.25, 2), false},
                                                    {2, Point2D(3, -4.5), false},
                                                    {9, Point2D(0.1, 0.2), false}},
                         clock.now);
    list[0].emplace_back(std::vector<FollowedPoint>{{2, Point2D(5, 6), false}}, clock.now);
    list[0].emplace_back(std::vector<FollowedPoint>{}, clock.now);
    list[0].emplace_back(Point2D(7, 8), clock.now);
    Recording::SeriesList loaded;
    archive_testing::roundTrip(GetParam(), "Records", list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
        std::vector<FollowedPoint> before;
        std::vector<FollowedPoint> after;
        list[0][r].getPoints(before);
        loaded[0][r].getPoints(after);
        // Stops the test on a difference in size, since the loop below indexes both lists by the
        // length of the first.
        ASSERT_EQ(after.size(), before.size()) << r;
        for (std::size_t p = 0; p < before.size(); ++p) {
            EXPECT_EQ(after[p].number, before[p].number);
            EXPECT_EQ(after[p].position.getX(), before[p].position.getX());
            EXPECT_EQ(after[p].position.getY(), before[p].position.getY());
        }
    }
}

// The match scores are stored when every point held has one, and loaded as they were.
TEST_P(RecordArchiveTest, MatchScoresRoundTripWhenEveryPointHasOne) {
    ControlledClock clock;
    // NaN stands for a score that is not known. It is unequal even to itself, so the checks below
    // use isnan.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Recording::SeriesList list(1);
    list[0].emplace_back(std::vector<FollowedPoint>{{1, Point2D(1, 2), false, 0.987654321},
                                                    {3, Point2D(3, 4), false, -0.25}},
                         clock.now);
    // P3 has no score, which costs P1 its 0.9 as well once the Record has been stored.
    list[0].emplace_back(
        std::vector<FollowedPoint>{{1, Point2D(1, 2), false, 0.9}, {3, Point2D(3, 4), false, nan}},
        clock.now);
    list[0].emplace_back(Point2D(5, 6), clock.now);
    Recording::SeriesList loaded;
    archive_testing::roundTrip(GetParam(), "Records", list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 3u);
    EXPECT_EQ(loaded[0][0].findMatch(1), 0.987654321);
    // A score may be negative and is still stored.
    EXPECT_EQ(loaded[0][0].findMatch(3), -0.25);
    // P2 is not in this Record; asking for its score gives NaN rather than an error.
    EXPECT_TRUE(std::isnan(loaded[0][0].findMatch(2)));
    // Not every point had a score: none is stored.
    EXPECT_TRUE(std::isnan(loaded[0][1].findMatch(1)));
    EXPECT_TRUE(std::isnan(loaded[0][1].findMatch(3)));
    EXPECT_TRUE(std::isnan(loaded[0][2].findMatch(1)));
}

// The first form of a Record held one point, which loads as P1: a Record of today's form with
// its class version put back to 0 and the items of later versions taken out.
TEST(RecordTest, TheFormerFormLoadsAsOnePointNamedP1) {
    ControlledClock clock;
    std::string former = archive_testing::save(Kind::Xml, "Record", Record(Point2D(4.5, -2)));
    // Each of these has its value for a single P1 without scores, so the text is known in advance.
    // An item added to Record's stored form has to be added here too, or it stays in the
    // supposedly old text.
    for (const std::string item :
         {"<Number>1</Number>", "<Others>0</Others>", "<Matched>0</Matched>", "<Sigmas>0</Sigmas>",
          "<Warps>0</Warps>"}) {
        const auto at = former.find(item);
        ASSERT_NE(at, std::string::npos) << former;
        former.erase(at, item.size());
    }
    // Must match the saved tag exactly. Raising the class version of Record changes it, and the
    // assertion below then fails instead of letting the test load an unedited form.
    const std::string version = "<Record class_id=\"0\" tracking_level=\"0\" version=\"2\">";
    const auto at = former.find(version);
    ASSERT_NE(at, std::string::npos) << former;
    former.replace(at, version.size(),
                   "<Record class_id=\"0\" tracking_level=\"0\" version=\"0\">");
    // Filled with P4 and P6 beforehand, so the test also shows that loading the old form clears
    // the points already held.
    Record record({{4, Point2D(1, 1), false}, {6, Point2D(1, 1), false}}, Record::now());
    archive_testing::load(Kind::Xml, former, "Record", record);
    EXPECT_EQ(held(record), (Held{{1, 4.5}}));
    EXPECT_EQ(record.getPoint().getY(), -2.0);
    EXPECT_EQ(record.getTimeStamp(), "20050816T112307");
}

// One change to the saved XML: the text to look for, what replaces it, and the full message
// expected when the result is loaded.
struct DamagedOthers {
    const char* name;
    std::string from;
    std::string to;
    const char* error;
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const DamagedOthers& damaged) {
    return out << damaged.name;
}

class RecordDamagedOthersTest : public testing::TestWithParam<DamagedOthers> {};

// A Record of P1, P2 and P5 in the XML form, with one item changed.
TEST_P(RecordDamagedOthersTest, AreRefusedBeforeTheyAreRead) {
    ControlledClock clock;
    // Saved as Number 1 and Others 2, followed by the numbers 2 and 5; the replacements in the
    // list below rely on these values.
    const Record record(
        {{1, Point2D(1, 1), false}, {2, Point2D(2, 2), false}, {5, Point2D(5, 5), false}},
        clock.now);
    std::string xml = archive_testing::save(Kind::Xml, "Record", record);
    // Finds the first occurrence only. The assertion after it keeps a case from loading the
    // undamaged text if the stored form changes.
    const auto at = xml.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << xml;
    xml.replace(at, GetParam().from.size(), GetParam().to);
    Record loaded;
    try {
        archive_testing::load(Kind::Xml, xml, "Record", loaded);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        // Compares the whole message, so being refused for another reason does not pass.
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

// 4000000000 still fits in 32 unsigned bits, so it can reach the range check as a number. Number 0
// means no points, which contradicts two others. Turning 5 into 2 gives 1, 2, 2: an equal number
// is refused just as a smaller one is.
INSTANTIATE_TEST_SUITE_P(
    Items, RecordDamagedOthersTest,
    testing::Values(DamagedOthers{"TooManyOthers", "<Others>2</Others>",
                                  "<Others>4000000000</Others>",
                                  "Record::serialize - Others out of range"},
                    DamagedOthers{"OthersJustAboveTheMost", "<Others>2</Others>",
                                  "<Others>64</Others>", "Record::serialize - Others out of range"},
                    DamagedOthers{"FirstNumberTooHigh", "<Number>1</Number>",
                                  "<Number>65536</Number>",
                                  "Record::serialize - Number out of range"},
                    DamagedOthers{"OthersWithoutAFirst", "<Number>1</Number>", "<Number>0</Number>",
                                  "Record::serialize - Number out of range"},
                    DamagedOthers{"NumbersNotIncreasing", "<Number>5</Number>",
                                  "<Number>2</Number>", "Record::serialize - Number out of range"}),
    [](const testing::TestParamInfo<DamagedOthers>& info) { return info.param.name; });
