#include "process/records/Record.h"

#include "process/records/Analysis.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"

#include "ArchiveTesting.h"
#include "geometry/LengthScale.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using archive_testing::Kind;
using boost::posix_time::time_from_string;

namespace {

const double none = std::numeric_limits<double>::quiet_NaN();
const boost::posix_time::ptime start = time_from_string("2026-12-26 06:00:00");

// P1 and P3 with scores and uncertainties.
Record twoPoints(double firstSigma, double secondSigma) {
    return Record(
        {{1, Point2D(1, 2), false, 0.99, firstSigma}, {3, Point2D(3, 4), false, 0.97, secondSigma}},
        start);
}

} // namespace

class RecordSigmaArchiveTest : public testing::TestWithParam<Kind> {};

// The uncertainties are stored when every point held has one, and loaded as they were; a Record
// where one has none stores none.
TEST_P(RecordSigmaArchiveTest, RoundTripWhenEveryPointHasOne) {
    Recording::SeriesList list(1);
    list[0].push_back(twoPoints(0.0123456789, 0.25));
    list[0].push_back(twoPoints(0.5, none));
    list[0].push_back(Record(Point2D(5, 6), start));
    Recording::SeriesList loaded;
    archive_testing::roundTrip(GetParam(), "Records", list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 3u);
    EXPECT_EQ(loaded[0][0].findSigma(1), 0.0123456789);
    EXPECT_EQ(loaded[0][0].findSigma(3), 0.25);
    EXPECT_TRUE(std::isnan(loaded[0][0].findSigma(2)));
    EXPECT_TRUE(std::isnan(loaded[0][1].findSigma(1)));
    EXPECT_TRUE(std::isnan(loaded[0][1].findSigma(3)));
    EXPECT_TRUE(std::isnan(loaded[0][2].findSigma(1)));
    // The scores stay as they were.
    EXPECT_EQ(loaded[0][0].findMatch(3), 0.97);
}

// A score a rounding above 1 or an uncertainty above the most a file may hold was measured, but
// its Record is stored without it, so that the file the program writes loads again.
TEST_P(RecordSigmaArchiveTest, AValueReadingWouldRefuseIsNotStored) {
    Recording::SeriesList list(1);
    list[0].push_back(Record(
        {{1, Point2D(1, 2), false, 1.0 + 1e-12, 0.5}, {2, Point2D(3, 4), false, 0.9, 0.5}}, start));
    list[0].push_back(Record(
        {{1, Point2D(1, 2), false, 0.9, Record::maxSigma * 2}, {2, Point2D(3, 4), false, 0.9, 0.5}},
        start));
    Recording::SeriesList loaded;
    archive_testing::roundTrip(GetParam(), "Records", list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 2u);
    EXPECT_TRUE(std::isnan(loaded[0][0].findMatch(1)));
    EXPECT_TRUE(std::isnan(loaded[0][0].findMatch(2)));
    EXPECT_EQ(loaded[0][0].findSigma(2), 0.5);
    EXPECT_TRUE(std::isnan(loaded[0][1].findSigma(1)));
    EXPECT_EQ(loaded[0][1].findMatch(1), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordSigmaArchiveTest,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

// A Record of the class version before the uncertainty (today's form with its version put back to
// 1 and its "Sigmas" taken out) loads with its points and scores, the uncertainty unknown.
TEST(RecordSigmaTest, ARecordOfTheFormerVersionLoadsWithoutUncertainty) {
    std::string former = archive_testing::save(Kind::Xml, "Record", twoPoints(none, none));
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"<Sigmas>0</Sigmas>", ""},
             {"<Warps>0</Warps>", ""},
             {"<Record class_id=\"0\" tracking_level=\"0\" version=\"2\">",
              "<Record class_id=\"0\" tracking_level=\"0\" version=\"1\">"}}) {
        const auto at = former.find(from);
        ASSERT_NE(at, std::string::npos) << former;
        former.replace(at, from.size(), to);
    }
    Record record = twoPoints(0.1, 0.2);
    archive_testing::load(Kind::Xml, former, "Record", record);
    EXPECT_EQ(record.getPointCount(), 2u);
    EXPECT_EQ(record.findMatch(1), 0.99);
    EXPECT_TRUE(std::isnan(record.findSigma(1)));
    EXPECT_TRUE(std::isnan(record.findSigma(3)));
}

struct DamagedSigma {
    const char* name;
    double stored;
};

class RecordSigmaDamagedTest : public testing::TestWithParam<DamagedSigma> {};

// An uncertainty that is negative, not a number or beyond any frame is refused with a fixed text:
// the binary form, which can hold any double, with P1's uncertainty's bytes replaced.
TEST_P(RecordSigmaDamagedTest, IsRefused) {
    std::string bytes = archive_testing::save(Kind::Binary, "Record", twoPoints(0.125, 0.25));
    const double kept = 0.125;
    const std::string from(reinterpret_cast<const char*>(&kept), sizeof kept);
    const auto at = bytes.rfind(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(),
                  std::string(reinterpret_cast<const char*>(&GetParam().stored), sizeof kept));
    Record loaded;
    try {
        archive_testing::load(Kind::Binary, bytes, "Record", loaded);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Record::serialize - Sigma out of range");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RecordSigmaDamagedTest,
    testing::Values(DamagedSigma{"Negative", -1e-3}, DamagedSigma{"NotANumber", none},
                    DamagedSigma{"Infinite", HUGE_VAL}, DamagedSigma{"AbsurdlyLarge", 1e9},
                    DamagedSigma{"JustAboveTheMost", 100000.001}),
    [](const testing::TestParamInfo<DamagedSigma>& info) { return std::string(info.param.name); });

// With the matches shown the CSV holds every point's uncertainty after all the scores, empty
// where the Record holds none; without, neither.
TEST(RecordSigmaTest, TheCsvHoldsTheUncertaintyBesideTheMatch) {
    const RecordsCsv::Series current{twoPoints(0.01234, 0.5),
                                     Record({{1, Point2D(2, 2), false, 0.9}}, start)};
    Analysis analysis;
    analysis.setMatchesShown(true);
    const LengthScale scale;
    std::ostringstream out;
    RecordsCsv::write(out, {}, current, scale, analysis);
    std::istringstream in(out.str());
    std::string header;
    std::string first;
    std::string second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    const std::string ends = "P1 match,P3 match,P1 σ [px],P3 σ [px],"
                             "P1 rotation [°],P1 scale,P3 rotation [°],P3 scale";
    ASSERT_GE(header.size(), ends.size());
    EXPECT_EQ(header.substr(header.size() - ends.size()), ends);
    // The warps after them: none held here.
    EXPECT_EQ(first.substr(first.size() - 25), ",0.99,0.97,0.0123,0.5,,,,");
    EXPECT_EQ(second.substr(second.size() - 11), ",0.9,,,,,,,");

    std::ostringstream plain;
    RecordsCsv::write(plain, {}, current, scale, Analysis());
    EXPECT_EQ(plain.str().find("σ"), std::string::npos);
}
