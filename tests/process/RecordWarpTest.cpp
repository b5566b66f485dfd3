#include "process/records/Record.h"

#include "process/filters/Preparation.h"
#include "process/records/Analysis.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"
#include "process/tracking/Tracking.h"

#include "ArchiveTesting.h"
#include "MovingTexture.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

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

// P1 and P3 with scores, uncertainties and warps.
Record twoPoints(double firstRotation, double firstScale, double secondRotation,
                 double secondScale) {
    return Record({{1, Point2D(1, 2), false, 0.99, 0.125, firstRotation, firstScale},
                   {3, Point2D(3, 4), false, 0.97, 0.25, secondRotation, secondScale}},
                  start);
}

// The warp the Record holds for the point: {rotation, scale}, {NaN, NaN} when it holds none.
std::pair<double, double> warpOf(const Record& record, unsigned number) {
    std::pair<double, double> warp{-1, -1};
    EXPECT_TRUE(record.findWarp(number, warp.first, warp.second));
    return warp;
}

void removeFilters(Tracking& tracking) {
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        preparation.selectFilter(slot, "No Filter");
}

} // namespace

// A texture turning by 0.5° a frame about a centre off the point, tracked and recorded at every
// frame: with the affine match every Record after the pick holds the turn the frame shows
// (counter-clockwise as shown) and a scale of 1; with the translation match, which measures no
// warp, none.
TEST(RecordWarpTest, TheRecordsHoldTheTurnOfATurningTexture) {
    const cv::Mat source = MovingTexture::texture(480, 480, 37);
    const cv::Point2f centre(240, 240);
    const double step = 0.5;
    const int frames = 40;
    for (const bool affine : {true, false}) {
        SCOPED_TRACE(affine);
        Tracking tracking;
        removeFilters(tracking);
        tracking.setAffineKeyFrameMatch(affine);
        Recording recording(&tracking);
        recording.setRecordingFrequency(1000);
        // The pick takes the time of the first frame.
        const Record::ClockOverride clock([] { return start; });
        const auto show = [&](int k) {
            cv::Mat picture;
            cv::warpAffine(source, picture, cv::getRotationMatrix2D(centre, step * k, 1.0),
                           source.size(), cv::INTER_LANCZOS4, cv::BORDER_REFLECT_101);
            Image frame(picture);
            frame.setTime(start + boost::posix_time::milliseconds(40 * k));
            recording.process(frame);
        };
        show(0);
        recording.setPoint(Point2D(280.25, 250.5));
        for (int k = 0; k <= frames; ++k)
            show(k);
        const Recording::Series& series = recording.getCurrentSeries();
        ASSERT_GE(series.size(), static_cast<std::size_t>(frames));
        int measured = 0;
        for (const Record& record : series) {
            const long k = (record.getTime() - start).total_milliseconds() / 40;
            const auto [rotation, scale] = warpOf(record, 1);
            if (!affine || k == 0) {
                // The pick's own frame has no key frame yet to measure against.
                EXPECT_TRUE(std::isnan(rotation)) << k;
                EXPECT_TRUE(std::isnan(scale)) << k;
                continue;
            }
            ++measured;
            EXPECT_NEAR(rotation, step * k, 0.05) << k;
            EXPECT_NEAR(scale, 1.0, 0.002) << k;
        }
        EXPECT_EQ(measured, affine ? frames : 0);
    }
}

class RecordWarpArchiveTest : public testing::TestWithParam<Kind> {};

// The warps are stored when every point held has one a Record may hold, and loaded as they
// were, a turn counted past a full one included; a Record where one has none, or one out of
// range, stores none.
TEST_P(RecordWarpArchiveTest, RoundTripWhenEveryPointHasOne) {
    Recording::SeriesList list(1);
    list[0].push_back(twoPoints(400.0123456789, 1.25, -720.5, 0.0625));
    list[0].push_back(twoPoints(12.5, 1.5, none, none));
    list[0].push_back(twoPoints(12.5, 0.0, 3, 1));
    list[0].push_back(Record(Point2D(5, 6), start));
    Recording::SeriesList loaded;
    archive_testing::roundTrip(GetParam(), "Records", list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 4u);
    EXPECT_EQ(warpOf(loaded[0][0], 1), std::make_pair(400.0123456789, 1.25));
    EXPECT_EQ(warpOf(loaded[0][0], 3), std::make_pair(-720.5, 0.0625));
    double rotation = 7;
    double scale = 7;
    EXPECT_FALSE(loaded[0][0].findWarp(2, rotation, scale));
    EXPECT_EQ(rotation, 7.0);
    for (std::size_t index = 1; index < 4; ++index)
        for (const unsigned number : {1u, 3u}) {
            if (!loaded[0][index].findWarp(number, rotation, scale))
                continue;
            EXPECT_TRUE(std::isnan(rotation)) << index;
            EXPECT_TRUE(std::isnan(scale)) << index;
        }
    // The scores and the uncertainties stay as they were.
    EXPECT_EQ(loaded[0][0].findMatch(3), 0.97);
    EXPECT_EQ(loaded[0][0].findSigma(3), 0.25);
    EXPECT_EQ(loaded[0][1].findSigma(1), 0.125);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordWarpArchiveTest, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

// Records of the former versions (today's form with its version put back and the items it did not
// have taken out) load with their points, the warps unknown.
TEST(RecordWarpTest, RecordsOfTheFormerVersionsLoadWithoutWarps) {
    struct Former {
        const char* version;
        std::vector<std::string> removed;
    };
    for (const Former& former :
         {Former{"1", {"<Sigmas>0</Sigmas>", "<Warps>0</Warps>"}},
          Former{"0",
                 {"<Number>1</Number>", "<Others>0</Others>", "<Matched>0</Matched>",
                  "<Sigmas>0</Sigmas>", "<Warps>0</Warps>"}}}) {
        SCOPED_TRACE(former.version);
        std::string text =
            archive_testing::save(Kind::Xml, "Record", Record(Point2D(4.5, -2), start));
        for (const std::string& item : former.removed) {
            const auto at = text.find(item);
            ASSERT_NE(at, std::string::npos) << text;
            text.erase(at, item.size());
        }
        const std::string version = "<Record class_id=\"0\" tracking_level=\"0\" version=\"2\">";
        const auto at = text.find(version);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, version.size(),
                     std::string("<Record class_id=\"0\" tracking_level=\"0\" version=\"") +
                         former.version + "\">");
        Record record = twoPoints(10, 2, 20, 3);
        archive_testing::load(Kind::Xml, text, "Record", record);
        EXPECT_EQ(record.getPointCount(), 1u);
        EXPECT_EQ(record.getPoint().getX(), 4.5);
        const auto [rotation, scale] = warpOf(record, 1);
        EXPECT_TRUE(std::isnan(rotation));
        EXPECT_TRUE(std::isnan(scale));
    }
}

struct DamagedWarp {
    const char* name;
    // Which of P1's values is replaced: its rotation (12.5) or its scale (1.25).
    bool rotation;
    double stored;
};

const DamagedWarp damagedWarps[] = {{"RotationNotANumber", true, none},
                                    {"RotationInfinite", true, HUGE_VAL},
                                    {"RotationJustAboveTheMost", true, 1000000.5},
                                    {"RotationJustBelowTheLeast", true, -1000000.5},
                                    {"ScaleNotANumber", false, none},
                                    {"ScaleInfinite", false, HUGE_VAL},
                                    {"ScaleZero", false, 0.0},
                                    {"ScaleNegative", false, -2},
                                    {"ScaleJustAboveTheMost", false, 1000.5}};

// Loads the damaged archive and expects the refusal of the value replaced.
void expectRefused(Kind kind, const std::string& data, const DamagedWarp& damaged) {
    Record loaded;
    try {
        archive_testing::load(kind, data, "Record", loaded);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), damaged.rotation ? "Record::serialize - Rotation out of range"
                                                    : "Record::serialize - Scale out of range");
    }
}

class RecordWarpDamagedTest : public testing::TestWithParam<DamagedWarp> {};

// A turn or a scale that a Record may not hold is refused with a fixed text: the binary form,
// which can hold any double, with P1's value's bytes replaced.
TEST_P(RecordWarpDamagedTest, IsRefusedInBinary) {
    const DamagedWarp& damaged = GetParam();
    std::string bytes = archive_testing::save(Kind::Binary, "Record", twoPoints(12.5, 1.25, 3, 2));
    const double kept = damaged.rotation ? 12.5 : 1.25;
    const std::string from(reinterpret_cast<const char*>(&kept), sizeof kept);
    const auto at = bytes.rfind(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(),
                  std::string(reinterpret_cast<const char*>(&damaged.stored), sizeof kept));
    expectRefused(Kind::Binary, bytes, damaged);
}

INSTANTIATE_TEST_SUITE_P(Values, RecordWarpDamagedTest, testing::ValuesIn(damagedWarps),
                         [](const testing::TestParamInfo<DamagedWarp>& info) {
                             return std::string(info.param.name);
                         });

// The values of the table a written number can hold, in the XML form with P1's item replaced.
TEST(RecordWarpTest, OutOfRangeValuesAreRefusedInXml) {
    for (const DamagedWarp& damaged : damagedWarps) {
        if (!std::isfinite(damaged.stored))
            continue;
        SCOPED_TRACE(damaged.name);
        std::string text = archive_testing::save(Kind::Xml, "Record", twoPoints(12.5, 1.25, 3, 2));
        const std::string open = damaged.rotation ? "<Rotation>" : "<Scale>";
        const auto from = text.find(open);
        ASSERT_NE(from, std::string::npos) << text;
        const auto to = text.find('<', from + open.size());
        std::ostringstream written;
        written.precision(17);
        written << damaged.stored;
        text.replace(from + open.size(), to - from - open.size(), written.str());
        expectRefused(Kind::Xml, text, damaged);
    }
}

struct WarpCells {
    const char* name;
    double firstRotation, firstScale, secondRotation, secondScale;
    // The last four cells before the frame: P1's rotation and scale, then P3's.
    std::vector<std::string> cells;
};

class RecordWarpCsvTest : public testing::TestWithParam<WarpCells> {};

// With the matches shown the CSV holds every point's turn and scale after all the uncertainties,
// with four decimals, empty where the Record holds none, and the frame column stays last.
TEST_P(RecordWarpCsvTest, TheCsvHoldsTheWarpAfterTheUncertainty) {
    const WarpCells& cells = GetParam();
    // A series in progress is written from two Records on; the second holds P1 without a warp.
    const RecordsCsv::Series current{
        twoPoints(cells.firstRotation, cells.firstScale, cells.secondRotation, cells.secondScale),
        Record(Point2D(5, 6), start + boost::posix_time::milliseconds(40))};
    Analysis analysis;
    analysis.setMatchesShown(true);
    RecordsCsv::VideoFrames frames;
    frames.start = start;
    frames.perSecond = 25;
    frames.count = 10;
    std::ostringstream out;
    RecordsCsv::write(out, {}, current, LengthScale(), analysis, Calibration(),
                      RecordColumns::Form(), frames);
    std::istringstream in(out.str());
    std::string header;
    std::string line;
    std::string second;
    std::getline(in, header);
    std::getline(in, line);
    std::getline(in, second);
    EXPECT_EQ(header, "series,record,time stamp,time [s],P1 x [px],P1 y [px],"
                      "P1 distance [length unit],P3 x [px],P3 y [px],P3 distance [length unit],"
                      "P1 match,P3 match,P1 σ [px],P3 σ [px],P1 rotation [°],P1 scale,"
                      "P3 rotation [°],P3 scale,frame");
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 19u) << line;
    EXPECT_EQ(std::vector<std::string>(fields.end() - 5, fields.end() - 1), cells.cells) << line;
    EXPECT_EQ(fields.back(), "1");
    // The uncertainties before them stay.
    EXPECT_EQ(fields[12], "0.125");
    EXPECT_EQ(second, "1,2,20261226T060000.040000,0.04,5,6,0.4243,,,,,,,,,,,,2");

    std::ostringstream plain;
    RecordsCsv::write(plain, {}, current, LengthScale(), Analysis());
    EXPECT_EQ(plain.str().find("rotation"), std::string::npos);
    EXPECT_EQ(plain.str().find("scale"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordWarpCsvTest,
    testing::Values(WarpCells{"Held", 12.5, 1.25, -3.25, 0.8, {"12.5", "1.25", "-3.25", "0.8"}},
                    WarpCells{
                        "FourDecimals", 0.123456, 1.000049, 1e-5, 2, {"0.1235", "1", "0", "2"}},
                    WarpCells{"PastAFullTurn", 400.5, 1, -720, 1, {"400.5", "1", "-720", "1"}},
                    WarpCells{"OneUnknown", 12.5, 1.25, none, none, {"12.5", "1.25", "", ""}},
                    WarpCells{"NoneHeld", none, none, none, none, {"", "", "", ""}}),
    [](const testing::TestParamInfo<WarpCells>& info) { return std::string(info.param.name); });
