#include "process/Output.h"
#include "ArchiveTesting.h"
#include "MessageCapture.h"
#include "MovablePoint.h"
#include "MovablePoints.h"
#include "MovingTexture.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/records/Analysis.h"
#include "process/records/Record.h"
#include "process/records/RecordColumns.h"
#include "process/records/RecordsCsv.h"
#include "process/tracking/Tracking.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using archive_testing::Kind;
using picture_testing::blackPicture;

class OutputTest : public testing::Test {
protected:
    OutputTest() {
        output.getRecording().setDataSource(&source);
        host.serve(output);
    }

    TestHost host;
    MovablePoint source{Point2D(100, 100)};
    Output output;
};

TEST_F(OutputTest, DefaultsAndChain) {
    EXPECT_EQ(output.getName(), "Output");
    EXPECT_EQ(output.getNext(), &output.getRecording());
    EXPECT_TRUE(output.isPointDrawn());
    EXPECT_FALSE(output.isScaleDrawn());
    EXPECT_TRUE(output.isTraceEnabled());
}

TEST_F(OutputTest, SetPointReachesTheDataSourceThroughTheRecording) {
    output.setPoint(Point2D(3, 4));
    EXPECT_EQ(source.pointsSet, 1);
    EXPECT_EQ(source.point.getX(), 3);
    EXPECT_EQ(source.point.getY(), 4);
}

TEST_F(OutputTest, MessageOncePerFrameSize) {
    MessageCapture log;
    const std::pair<int, int> sizes[] = {{640, 480}, {640, 480}, {320, 240}, {320, 240},
                                         {320, 200}, {640, 200}, {640, 480}};
    for (const auto& [width, height] : sizes) {
        Image frame = blackPicture(width, height);
        output.process(frame);
    }
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Resolution of image is W x H = 640 x 480 [px]",
                                        "Resolution of image is W x H = 320 x 240 [px]",
                                        "Resolution of image is W x H = 320 x 200 [px]",
                                        "Resolution of image is W x H = 640 x 200 [px]",
                                        "Resolution of image is W x H = 640 x 480 [px]"}));
    EXPECT_EQ(source.frames, 7);
}

TEST_F(OutputTest, FrameWithoutPixelsRunsTheChainAndGetsNothing) {
    MessageCapture log;
    output.setScaleDrawn(true);
    Image empty;
    output.process(empty);
    EXPECT_EQ(source.frames, 1);
    EXPECT_FALSE(empty.hasData());
    EXPECT_TRUE(log.items().empty());
    // The size reported last is still none, so the first real frame is reported.
    Image frame = blackPicture(64, 48);
    output.process(frame);
    EXPECT_EQ(log.messages().size(), 1u);
}

bool isGreen(const cv::Mat& frame, int x, int y) {
    return frame.at<cv::Vec3b>(y, x) == picture_testing::green;
}

// Centres of the runs of green pixels down column x.
std::vector<double> greenRunCentres(const cv::Mat& frame, int x) {
    std::vector<double> centres;
    int start = -1;
    for (int y = 0; y <= frame.rows; ++y) {
        const bool green = y < frame.rows && isGreen(frame, x, y);
        if (green && start < 0)
            start = y;
        if (!green && start >= 0) {
            centres.push_back((start + y - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

TEST_F(OutputTest, ScaleIsStretchedToTheFrame) {
    MessageCapture log;
    output.setScaleDrawn(true);
    output.setPointDrawn(false);
    // The scale is placed again on every frame: a frame of another size first must not matter.
    Image small = blackPicture(320, 240);
    output.process(small);
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        Image frame = blackPicture(640, 480);
        output.process(frame);
        const cv::Mat& pixels = frame.get();
        // The main line, 3 pixels thick, from (64, 48) to (64, 432).
        for (int y = 48; y <= 432; ++y)
            ASSERT_TRUE(isGreen(pixels, 64, y) && isGreen(pixels, 63, y) && isGreen(pixels, 65, y))
                << y;
        EXPECT_FALSE(isGreen(pixels, 64, 45));
        EXPECT_FALSE(isGreen(pixels, 64, 435));
        // Ticks about 15 pixels long, centred on the line, at 48 + k * 384 / 9.
        const std::vector<double> ticks = greenRunCentres(pixels, 70);
        ASSERT_EQ(ticks.size(), 10u);
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(ticks[k], 48 + k * 384.0 / 9, 0.5) << k;
        EXPECT_EQ(greenRunCentres(pixels, 58), ticks);
        EXPECT_TRUE(greenRunCentres(pixels, 75).empty());
        EXPECT_TRUE(greenRunCentres(pixels, 53).empty());
        // Nothing else is drawn.
        EXPECT_EQ(cv::countNonZero(pixels.reshape(1).colRange(0, 3 * 50)), 0);
        EXPECT_EQ(cv::countNonZero(pixels.reshape(1).colRange(3 * 80, 3 * 640)), 0);
    }
}

// A series in progress whose records the tests add: a controlled clock, a recording period of
// one second and no distance threshold.
class OutputRecordsTest : public OutputTest {
protected:
    OutputRecordsTest() {
        output.getRecording().setRecordingFrequency(1.0);
        output.setPoint(Point2D(100, 100));
    }

    // One frame with the source's point at (x, y), seconds after the previous frame.
    Image frameAt(double x, double y, int seconds = 2) {
        now += boost::posix_time::seconds(seconds);
        source.point = Point2D(x, y);
        Image frame = blackPicture(320, 240);
        output.process(frame);
        return frame;
    }

    std::vector<Vector2D> offsets() const {
        std::vector<Vector2D> result;
        for (const auto& [name, item] : log.items()) {
            if (name != "Offset")
                continue;
            std::vector<double> components;
            for (const auto& child : item.get_child("Vector"))
                if (child.first == "item")
                    components.push_back(child.second.get_value<double>());
            EXPECT_EQ(components.size(), 2u);
            result.emplace_back(components.at(0), components.at(1));
        }
        return result;
    }

    boost::posix_time::ptime now{boost::gregorian::date(2024, 3, 1), boost::posix_time::hours(12)};
    Record::ClockOverride clock{[this] { return now; }};
    MessageCapture log;
};

TEST_F(OutputRecordsTest, OffsetOnlyOnFramesThatAddARecord) {
    // Scale 120 length units for 1600 pixels, angle 45 degrees.
    frameAt(100, 100); // not moved: the series holds one record
    EXPECT_TRUE(offsets().empty());
    frameAt(130, 140); // second record: 50 pixels from the first
    ASSERT_EQ(offsets().size(), 1u);
    frameAt(130, 140, 0); // not moved
    frameAt(160, 180, 0); // moved, but the period has not passed
    ASSERT_EQ(output.getRecording().getRecordCount(), 2u);
    ASSERT_EQ(offsets().size(), 1u);
    frameAt(160, 180); // third record: 100 pixels from the first
    const std::vector<Vector2D> written = offsets();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NEAR(written[0][0], 3.75, 1e-12);
    EXPECT_NEAR(written[0][1], 3.75, 1e-12);
    EXPECT_NEAR(written[1][0], 7.5, 1e-12);
    EXPECT_NEAR(written[1][1], 7.5, 1e-12);
}

TEST_F(OutputRecordsTest, NoOffsetWithTheTraceOff) {
    output.setTraceEnabled(false);
    frameAt(130, 140);
    EXPECT_EQ(output.getRecording().getRecordCount(), 2u);
    EXPECT_TRUE(offsets().empty());
}

TEST_F(OutputRecordsTest, OffsetCountsFromTheStartOfTheNewSeries) {
    frameAt(130, 140);
    output.setPoint(Point2D(10, 10));
    frameAt(10, 10); // the new series holds one record
    frameAt(10, 70);
    const std::vector<Vector2D> written = offsets();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NEAR(written[1][0], 60 * 0.075, 1e-12);
}

struct AngleCase {
    double degrees;
    double tangent; // of the angle
};

std::ostream& operator<<(std::ostream& out, const AngleCase& c) {
    return out << c.degrees;
}

class OffsetAngleTest : public OutputRecordsTest, public testing::WithParamInterface<AngleCase> {};

TEST_P(OffsetAngleTest, OffsetIsTheLengthAndItsRiseAtTheAngle) {
    host.scale.angle = GetParam().degrees;
    frameAt(130, 140);
    const std::vector<Vector2D> written = offsets();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NEAR(written[0][0], 3.75, 1e-12);
    EXPECT_NEAR(written[0][1], 3.75 * GetParam().tangent, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Angles, OffsetAngleTest,
                         testing::Values(AngleCase{0, 0}, AngleCase{45, 1},
                                         AngleCase{30, 0.5773502691896258}, AngleCase{-45, -1}));

class InvalidAngleTest : public OutputRecordsTest, public testing::WithParamInterface<double> {};

TEST_P(InvalidAngleTest, StopsBeforeTheOffsetAfterThePointIsDrawn) {
    host.scale.angle = GetParam();
    now += boost::posix_time::seconds(2);
    source.point = Point2D(130, 140);
    Image frame = blackPicture(320, 240);
    try {
        output.process(frame);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Output - Invalid angle");
    }
    EXPECT_TRUE(offsets().empty());
    EXPECT_TRUE(isGreen(frame.get(), 130, 140));
}

INSTANTIATE_TEST_SUITE_P(Angles, InvalidAngleTest,
                         testing::Values(90.0, 135.0, std::numeric_limits<double>::quiet_NaN()));

TEST_F(OutputRecordsTest, InvalidScaleStopsTheOffset) {
    host.scale.m = 0;
    EXPECT_THROW(frameAt(130, 140), std::runtime_error);
    EXPECT_TRUE(offsets().empty());
}

// The offsets are measured with the scale the program hands to the stage, and with none there
// is nothing to measure them with.
TEST_F(OutputRecordsTest, OffsetsAreMeasuredWithTheScaleGiven) {
    LengthScale own;
    own.m = 240;
    output.setLengthScale(&own);
    frameAt(130, 140);
    ASSERT_EQ(offsets().size(), 1u);
    EXPECT_NEAR(offsets()[0][0], 7.5, 1e-12);
    output.setLengthScale(nullptr);
    try {
        frameAt(160, 180);
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Output - No scale");
    }
    EXPECT_EQ(offsets().size(), 1u);
}

// The followed point of every frame is drawn, also where the frame adds no Record: the
// Records are as sparse as the recording settings make them.
TEST_F(OutputRecordsTest, TheFollowedPointIsDrawnInEveryFrame) {
    const struct {
        double x, y;
        int seconds;
        unsigned records; // in the series after the frame
    } frames[] = {{130, 140, 2, 2}, {200, 50, 0, 2}, {60, 180, 0, 2}};
    // The disc alone, without the trail.
    output.setTrailLength(0);
    for (const auto& f : frames) {
        const Image frame = frameAt(f.x, f.y, f.seconds);
        EXPECT_EQ(output.getRecording().getRecordCount(), f.records);
        const cv::Mat& pixels = frame.get();
        const int x = static_cast<int>(f.x);
        const int y = static_cast<int>(f.y);
        EXPECT_TRUE(isGreen(pixels, x, y));
        EXPECT_TRUE(isGreen(pixels, x + 6, y));
        EXPECT_TRUE(isGreen(pixels, x, y - 6));
        EXPECT_FALSE(isGreen(pixels, x + 8, y));
        EXPECT_FALSE(isGreen(pixels, 130, 140) && x != 130);
        // A filled disc of radius 6 and nothing else.
        const int drawn = cv::countNonZero(pixels.reshape(1));
        EXPECT_GT(drawn, 100);
        EXPECT_LT(drawn, 150);
    }
}

// Once the data source has lost the point, it is drawn red where it was last seen, until the
// next pick; no Record is added meanwhile. A source that follows nothing (after a seek, say) and
// has lost nothing gets no drawing.
TEST_F(OutputRecordsTest, ALostPointIsDrawnRedWhereItWasLastSeen) {
    frameAt(130, 140);
    source.hasPoint = false;
    const Image unfollowed = frameAt(200, 50);
    EXPECT_EQ(cv::countNonZero(unfollowed.get().reshape(1)), 0);
    source.lost = true;
    const Image lost = frameAt(200, 50);
    EXPECT_EQ(output.getRecording().getRecordCount(), 2u);
    EXPECT_EQ(lost.get().at<cv::Vec3b>(140, 130), cv::Vec3b(0, 0, 255));
    EXPECT_FALSE(isGreen(lost.get(), 130, 140));
    EXPECT_EQ(lost.get().at<cv::Vec3b>(50, 200), cv::Vec3b(0, 0, 0));
    output.setPoint(Point2D(20, 30));
    source.lost = false;
    const Image picked = frameAt(20, 30, 0);
    EXPECT_TRUE(isGreen(picked.get(), 20, 30));
    EXPECT_EQ(picked.get().at<cv::Vec3b>(140, 130), cv::Vec3b(0, 0, 0));
    // After a reset nothing is followed, and nothing is drawn.
    output.reset();
    source.reset();
    const Image none = frameAt(20, 30);
    EXPECT_EQ(cv::countNonZero(none.get().reshape(1)), 0);
}

// A one-channel frame is drawn on in colour: the point is green, not black or grey.
TEST_F(OutputRecordsTest, AOneChannelFrameGetsAColourDrawing) {
    for (int k = 0; k < 2; ++k) {
        source.point = Point2D(130, 140);
        Image frame(cv::Mat(240, 320, CV_8UC1, cv::Scalar(90)));
        frame.setROI(cv::Rect(10, 20, 300, 200));
        output.process(frame);
        ASSERT_EQ(frame.get().channels(), 3);
        EXPECT_EQ(frame.getROI(), cv::Rect(10, 20, 300, 200));
        EXPECT_EQ(frame.get().at<cv::Vec3b>(160, 140), cv::Vec3b(0, 255, 0));
        EXPECT_EQ(frame.get().at<cv::Vec3b>(5, 5), cv::Vec3b(90, 90, 90));
    }
}

TEST_F(OutputRecordsTest, DrawingOffLeavesTheFrameUntouched) {
    output.setPointDrawn(false);
    output.setScaleDrawn(false);
    source.point = Point2D(130, 140);
    now += boost::posix_time::seconds(2);
    Image frame(320, 240, 3, 0);
    cv::randu(frame.get(), 0, 256);
    const Image before(frame);
    output.process(frame);
    EXPECT_EQ(output.getRecording().getRecordCount(), 2u);
    EXPECT_EQ(cv::norm(frame.get(), before.get(), cv::NORM_INF), 0.0);
    EXPECT_EQ(offsets().size(), 1u);
}

// With the real tracking stage: the followed point is drawn green while the texture moves, and
// red where it was last seen once the lights go out.
TEST(OutputWithTracking, AFlatFrameShowsTheLostPointRed) {
    TestHost host;
    Tracking tracking;
    Output output;
    output.getRecording().setDataSource(&tracking);
    host.serve(output);
    const MovingTexture moving(MovingTexture::texture(400, 320, 41), cv::Size(320, 240), 40);
    Image first = moving.frame({0, 0});
    output.process(first);
    output.setPoint(Point2D(160, 120));
    Point2D seen;
    for (int k = 1; k <= 4; ++k) {
        Image frame = moving.frame(cv::Point2d(2, 1) * k);
        output.process(frame);
        ASSERT_TRUE(tracking.getPoint(seen)) << k;
        EXPECT_TRUE(isGreen(frame.get(), 160 + 2 * k, 120 + k)) << k;
    }
    MessageCapture log;
    Image dark(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(10)));
    output.process(dark);
    EXPECT_FALSE(tracking.getPoint(seen));
    const cv::Point at(168, 124);
    EXPECT_EQ(dark.get().at<cv::Vec3b>(at), cv::Vec3b(0, 0, 255));
    // The default threshold takes the dark grey to black; the disc has radius 6.
    EXPECT_EQ(dark.get().at<cv::Vec3b>(at + cv::Point(7, 0)), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The point was lost"});
}

// The trail of the followed point, drawn with its disc: a frame per position, one second
// apart; a missing position is a frame where the point was lost. The pixels tested lie outside
// the discs (radius 6).
class OutputTrailTest : public OutputRecordsTest {
protected:
    Image frameLost() {
        source.hasPoint = false;
        Image frame = frameAt(0, 0, 1);
        source.hasPoint = true;
        return frame;
    }
};

TEST_F(OutputTrailTest, DrawnByDefaultAndBrokenWhereThePointWasLost) {
    EXPECT_EQ(output.getTrailLength(), 50u);
    frameAt(100, 100, 1);
    frameAt(140, 100, 1);
    frameLost();
    frameAt(140, 180, 1);
    const Image frame = frameAt(180, 180, 1);
    const cv::Mat& pixels = frame.get();
    EXPECT_TRUE(isGreen(pixels, 120, 100));
    EXPECT_TRUE(isGreen(pixels, 160, 180));
    // No line joins the position before the loss and the one after it.
    EXPECT_FALSE(isGreen(pixels, 140, 140));
    EXPECT_EQ(cv::countNonZero(pixels.reshape(1).rowRange(110, 170)), 0);
}

struct TrailLengthCase {
    unsigned length;
    bool firstSegment;  // from (20, 50) to (60, 50)
    bool secondSegment; // from (60, 50) to (100, 50)
};

std::ostream& operator<<(std::ostream& out, const TrailLengthCase& c) {
    return out << c.length;
}

class OutputTrailLengthTest : public OutputTrailTest,
                              public testing::WithParamInterface<TrailLengthCase> {};

TEST_P(OutputTrailLengthTest, HoldsTheLastPositions) {
    output.setTrailLength(GetParam().length);
    frameAt(20, 50, 1);
    frameAt(60, 50, 1);
    const Image frame = frameAt(100, 50, 1);
    EXPECT_EQ(isGreen(frame.get(), 40, 50), GetParam().firstSegment);
    EXPECT_EQ(isGreen(frame.get(), 80, 50), GetParam().secondSegment);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OutputTrailLengthTest,
                         testing::Values(TrailLengthCase{0, false, false},
                                         TrailLengthCase{1, false, false},
                                         TrailLengthCase{2, false, true},
                                         TrailLengthCase{3, true, true},
                                         TrailLengthCase{50, true, true}));

TEST_F(OutputTrailTest, DrawnOnlyWithTheTrackingPoint) {
    frameAt(20, 50, 1);
    output.setPointDrawn(false);
    const Image hidden = frameAt(60, 50, 1);
    EXPECT_EQ(cv::countNonZero(hidden.get().reshape(1)), 0);
    output.setPointDrawn(true);
    const Image shown = frameAt(100, 50, 1);
    EXPECT_TRUE(isGreen(shown.get(), 40, 50));
    EXPECT_TRUE(isGreen(shown.get(), 80, 50));
}

TEST_F(OutputTrailTest, EndingTheSeriesEmptiesIt) {
    frameAt(20, 50, 1);
    frameAt(60, 50, 1);
    output.endSeries();
    EXPECT_EQ(source.resets, 1);
    EXPECT_EQ(output.getRecording().getFinishedSeries().size(), 1u);
    source.hasPoint = true;
    frameAt(100, 50, 1);
    const Image frame = frameAt(140, 50, 1);
    EXPECT_FALSE(isGreen(frame.get(), 40, 50));
    EXPECT_FALSE(isGreen(frame.get(), 80, 50));
    EXPECT_TRUE(isGreen(frame.get(), 120, 50));
}

TEST_F(OutputTrailTest, ANewPickOrAResetStartsItAgain) {
    frameAt(20, 50, 1);
    frameAt(60, 50, 1);
    output.setPoint(Point2D(60, 150));
    const Image picked = frameAt(100, 150, 1);
    EXPECT_FALSE(isGreen(picked.get(), 40, 50));
    EXPECT_TRUE(isGreen(picked.get(), 80, 150));
    output.reset();
    source.hasPoint = true;
    const Image afterReset = frameAt(140, 150, 1);
    EXPECT_FALSE(isGreen(afterReset.get(), 80, 150));
    EXPECT_FALSE(isGreen(afterReset.get(), 120, 150));
}

TEST(OutputFormTest, PersistentForm) {
    const Output output;
    const auto tree = archive_testing::parseXml(archive_testing::save(Kind::Xml, "Output", output));
    const auto& item = tree.get_child("boost_serialization.Output");
    EXPECT_EQ(archive_testing::childNames(item),
              (std::vector<std::string>{"PointSource", "Recording", "DrawPoint", "DrawScale",
                                        "TraceEnabled", "TrailLength"}));
    EXPECT_EQ(item.get<std::string>("<xmlattr>.version"), "1");
    EXPECT_EQ(item.get<unsigned>("TrailLength"), 50u);
    EXPECT_EQ(item.get<std::string>("PointSource.Process.Name"), "Output");
    EXPECT_EQ(item.get<int>("DrawPoint"), 1);
    EXPECT_EQ(item.get<int>("DrawScale"), 0);
    EXPECT_EQ(item.get<int>("TraceEnabled"), 1);
}

class OutputRoundTripTest : public testing::TestWithParam<Kind> {};

TEST_P(OutputRoundTripTest, KeepsTheSwitches) {
    Output saved;
    saved.setPointDrawn(false);
    saved.setScaleDrawn(true);
    saved.setTraceEnabled(false);
    saved.setTrailLength(7);
    Output loaded;
    archive_testing::roundTrip(GetParam(), "Output", saved, loaded);
    EXPECT_EQ(loaded.getTrailLength(), 7u);
    EXPECT_FALSE(loaded.isPointDrawn());
    EXPECT_TRUE(loaded.isScaleDrawn());
    EXPECT_FALSE(loaded.isTraceEnabled());
    EXPECT_EQ(loaded.getName(), "Output");
}

INSTANTIATE_TEST_SUITE_P(Archives, OutputRoundTripTest,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

// The stage's XML form with the trail's length given as text, or left out as class version 0
// stored it (an empty text).
std::string outputXmlWithTrail(const std::string& length) {
    Output stored;
    stored.setScaleDrawn(true);
    std::string xml = archive_testing::save(Kind::Xml, "Output", stored);
    const std::string open = "<TrailLength>";
    const std::string close = "</TrailLength>";
    const std::string::size_type start = xml.find(open);
    const std::string::size_type end = xml.find(close);
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    if (length.empty()) {
        xml.erase(start, end + close.size() - start);
        const std::string::size_type version = xml.find("version=\"1\"", xml.find("<Output "));
        EXPECT_NE(version, std::string::npos);
        xml.replace(version, 11, "version=\"0\"");
    } else {
        xml.replace(start + open.size(), end - start - open.size(), length);
    }
    return xml;
}

TEST(OutputPersistence, TheOlderFormLoadsWithTheDefaultTrail) {
    Output loaded;
    loaded.setTrailLength(3);
    archive_testing::load(Kind::Xml, outputXmlWithTrail(""), "Output", loaded);
    EXPECT_EQ(loaded.getTrailLength(), Trail::defaultLength);
    EXPECT_TRUE(loaded.isScaleDrawn());
}

TEST(OutputPersistence, ATrailLengthOutOfRangeRefusesTheFile) {
    Output loaded;
    archive_testing::load(Kind::Xml, outputXmlWithTrail("10000"), "Output", loaded);
    EXPECT_EQ(loaded.getTrailLength(), 10000u);
    loaded.setTrailLength(3);
    for (const char* value : {"10001", "4294967295"}) {
        try {
            archive_testing::load(Kind::Xml, outputXmlWithTrail(value), "Output", loaded);
            FAIL() << value;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Output::serialize - TrailLength out of range") << value;
        }
        EXPECT_EQ(loaded.getTrailLength(), 3u) << value;
    }
}

// Several points: each is drawn with its own trail and, beside it, its name; a lost one red
// where it was last seen while the others go on; a removed one is no longer drawn.
TEST(OutputPointsTest, EachPointIsDrawnWithItsTrailAndName) {
    const MessageCapture log;
    TestHost host;
    MovablePoints source;
    Output output;
    output.getRecording().setDataSource(&source);
    host.serve(output);
    output.setPoint(Point2D(40, 40));
    EXPECT_EQ(output.addPoint(Point2D(200, 40)), 2u);
    const auto frameWith = [&](double x1, double x2) {
        source.at(1).position = Point2D(x1, 40);
        if (!source.at(2).lost)
            source.at(2).position = Point2D(x2, 40);
        Image frame = blackPicture(320, 240);
        output.process(frame);
        return frame;
    };
    frameWith(40, 200);
    Image both = frameWith(60, 220);
    // Both discs, both trails, and the names above and to the right of the discs.
    EXPECT_TRUE(isGreen(both.get(), 60, 40));
    EXPECT_TRUE(isGreen(both.get(), 220, 40));
    EXPECT_TRUE(isGreen(both.get(), 50, 40));
    EXPECT_TRUE(isGreen(both.get(), 210, 40));
    const auto drawnIn = [](const Image& frame, int x, int y) {
        return cv::countNonZero(frame.get()(cv::Rect(x, y, 16, 12)).reshape(1)) > 0;
    };
    EXPECT_TRUE(drawnIn(both, 69, 20));
    EXPECT_TRUE(drawnIn(both, 229, 20));
    // Nothing between the two trails.
    EXPECT_FALSE(isGreen(both.get(), 140, 40));

    source.at(2).lost = true;
    Image lost = frameWith(80, 0);
    EXPECT_TRUE(isGreen(lost.get(), 80, 40));
    EXPECT_EQ(lost.get().at<cv::Vec3b>(40, 220), cv::Vec3b(0, 0, 255));

    output.removePoint(2);
    Image removed = frameWith(100, 0);
    EXPECT_TRUE(isGreen(removed.get(), 100, 40));
    EXPECT_EQ(cv::countNonZero(removed.get().colRange(160, 320).reshape(1)), 0);
    // One point left: no name is drawn.
    EXPECT_FALSE(drawnIn(removed, 109, 20));
}

// The measures of an analysis, drawn over three points with their values: a distance in length
// units (0.5 a pixel here), a strain against the series' first Record, an angle at P2.
class OutputMeasuresTest : public testing::Test {
protected:
    OutputMeasuresTest() {
        output.getRecording().setDataSource(&source);
        host.serve(output);
        scale.m = 1.0;
        scale.n = 2.0;
        output.setLengthScale(&scale);
        output.setAnalysis(&analysis);
        // Only the measures are drawn.
        output.setPointDrawn(false);
        output.setTraceEnabled(false);
        output.setPoint(Point2D(40, 120));
        output.addPoint(Point2D(240, 120));
        output.addPoint(Point2D(240, 40));
        analysis.setMeasures({Measure(Measure::Kind::Distance, 1, 2),
                              Measure(Measure::Kind::Strain, 1, 2),
                              Measure(Measure::Kind::Angle, 1, 2, 3)});
    }

    Image frame() {
        Image picture = blackPicture(320, 240);
        output.process(picture);
        return picture;
    }

    static bool isYellow(const Image& picture, int x, int y) {
        const cv::Vec3b pixel = picture.get().at<cv::Vec3b>(y, x);
        return pixel[0] < 80 && pixel[1] > 200 && pixel[2] > 200;
    }

    const MessageCapture log;
    TestHost host;
    MovablePoints source;
    LengthScale scale;
    Analysis analysis;
    Output output;
};

TEST_F(OutputMeasuresTest, DrawsEachMeasureWithItsValue) {
    const Image first = frame();
    EXPECT_DOUBLE_EQ(output.getMeasureValue(0), 100.0);
    EXPECT_DOUBLE_EQ(output.getMeasureValue(1), 0.0);
    EXPECT_NEAR(std::abs(output.getMeasureValue(2)), 90.0, 1e-9);
    EXPECT_TRUE(std::isnan(output.getMeasureValue(3)));
    // The line P1-P2 and the leg P2-P3.
    EXPECT_TRUE(isYellow(first, 100, 120));
    EXPECT_TRUE(isYellow(first, 240, 80));

    // P2 10 pixels further: the strain counts from the first Record's 200 pixels.
    source.at(2).position = Point2D(250, 120);
    frame();
    EXPECT_DOUBLE_EQ(output.getMeasureValue(0), 105.0);
    EXPECT_NEAR(output.getMeasureValue(1), 50000.0, 1e-6);
    analysis.setStrainUnit(Measure::StrainUnit::Percent);
    frame();
    EXPECT_NEAR(output.getMeasureValue(1), 5.0, 1e-9);
}

TEST_F(OutputMeasuresTest, AMeasureOfAMissingPointIsNotDrawn) {
    source.at(3).lost = true;
    const Image picture = frame();
    EXPECT_TRUE(isYellow(picture, 100, 120));
    // No leg to P3, and no value for the angle.
    EXPECT_EQ(cv::countNonZero(picture.get()(cv::Rect(230, 30, 20, 60)).reshape(1)), 0);
    EXPECT_TRUE(std::isnan(output.getMeasureValue(2)));

    // Without an analysis nothing is drawn at all.
    output.setAnalysis(nullptr);
    const Image none = frame();
    EXPECT_EQ(cv::countNonZero(none.get().reshape(1)), 0);
    EXPECT_TRUE(std::isnan(output.getMeasureValue(0)));
}

TEST_F(OutputMeasuresTest, AnAngleGoesOnPastHalfATurnAlongTheSeries) {
    analysis.setMeasures({Measure(Measure::Kind::Inclination, 1, 2)});
    source.at(1).position = Point2D(200, 120);
    source.at(2).position = Point2D(100, 119);
    frame();
    EXPECT_NEAR(output.getMeasureValue(0), 179.43, 0.01);
    source.at(2).position = Point2D(100, 121);
    frame();
    EXPECT_NEAR(output.getMeasureValue(0), 180.57, 0.01);
    // A new series starts from the angle as it is.
    output.setPoint(Point2D(200, 120));
    source.points.push_back({2, Point2D(100, 121), false});
    frame();
    EXPECT_NEAR(output.getMeasureValue(0), -179.43, 0.01);
}

// With a perspective and a world frame turned y up, every measure drawn has the value of its
// CSV column for the same Record, and its text is that value; the pixels through the scale would
// give another one.
TEST_F(OutputMeasuresTest, WithAPerspectiveTheDrawnValuesAreTheCsvs) {
    struct Case {
        Measure measure;
        const char* format;
    };
    const std::vector<Case> cases = {
        {Measure(Measure::Kind::Distance, 1, 2), "%.4g"},
        {Measure(Measure::Kind::Strain, 1, 2), "%.0f ue"},
        {Measure(Measure::Kind::Strain, 2, 3, 0, 4.0), "%.0f ue"},
        {Measure(Measure::Kind::Angle, 1, 2, 3), "%.1f deg"},
        {Measure(Measure::Kind::Inclination, 3, 1), "%.1f deg"},
    };
    std::vector<Measure> measures;
    for (const Case& c : cases)
        measures.push_back(c.measure);
    analysis.setMeasures(measures);
    Calibration calibration;
    calibration.setPlane(
        {Vector2D(20, 20), Vector2D(300, 40), Vector2D(310, 230), Vector2D(10, 200)}, 30, 20);
    calibration.frame().setUnit("cm");
    calibration.frame().setYUp(true);
    output.setCalibration(&calibration);
    frame();
    // A frame an hour after the first Record, so that it is recorded whatever the frequency.
    source.at(2).position = Point2D(262, 131);
    source.at(3).position = Point2D(228, 52);
    Image later = blackPicture(320, 240);
    later.setTime(Record::now() + boost::posix_time::hours(1));
    output.process(later);

    const Recording::Series& series = output.getRecording().getCurrentSeries();
    const RecordColumns columns({1, 2, 3}, analysis, calibration);
    std::vector<RecordRow> rows;
    RecordsCsv::addRows(rows, 1, series, 0, scale, columns);
    ASSERT_FALSE(rows.empty());
    const RecordRow& last = rows.back();
    ASSERT_DOUBLE_EQ(last.values[columns.pointValue(1)], 262.0);
    Measure::Positions pixels;
    std::vector<FollowedPoint> points;
    output.getPoints(points);
    Measure::positionsOf(points, pixels);
    Measure::Context pixelContext;
    pixelContext.lengthPerPixel = scale.m / scale.n;
    pixelContext.firstLength = 200.0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Measure& measure = cases[i].measure;
        SCOPED_TRACE(measure.name());
        const std::size_t at =
            columns.measureValue(i) + measure.columnHeaders(analysis.getStrainUnit()).size() - 1;
        const double csv = last.values[at];
        ASSERT_TRUE(std::isfinite(csv));
        EXPECT_NEAR(output.getMeasureValue(i), csv, 1e-9 * std::max(1.0, std::abs(csv)));
        char text[32];
        std::snprintf(text, sizeof text, cases[i].format, csv);
        EXPECT_EQ(output.getMeasureText(i), text);
        EXPECT_GT(std::abs(measure.value(pixels, pixelContext) - csv), 1e-3);
    }
}

// Without a calibration that measures in the world (none, or the default one) the values are
// the pixels' through the scale, as they have always been drawn.
TEST_F(OutputMeasuresTest, WithoutAWorldTheValuesAreThePixelsThroughTheScale) {
    const Calibration plain;
    for (const Calibration* calibration : {static_cast<const Calibration*>(nullptr), &plain}) {
        output.setCalibration(calibration);
        frame();
        EXPECT_DOUBLE_EQ(output.getMeasureValue(0), 100.0);
        EXPECT_EQ(output.getMeasureText(0), "100");
        EXPECT_EQ(output.getMeasureText(1), "0 ue");
        EXPECT_EQ(output.getMeasureText(2), "-90.0 deg");
    }
}

TEST_F(OutputMeasuresTest, MeasuresNeedTheScale) {
    output.setLengthScale(nullptr);
    Image picture = blackPicture(320, 240);
    EXPECT_THROW(output.process(picture), std::logic_error);
}

} // namespace
