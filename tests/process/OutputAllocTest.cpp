#include "MessageCapture.h"
#include "MovablePoint.h"
#include "MovablePoints.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/MeasureDrawing.h"
#include "process/Output.h"
#include "process/records/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>

// Replaces the allocation functions: it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

// Once the first frame of a size is reported, annotating further frames of that size (point,
// scale bar) allocates nothing.
TEST(OutputAllocTest, SteadyFramesAllocateNothing) {
    const MessageCapture log;
    TestHost host;
    // A point source that stands still: the steady state of a tracked point.
    MovablePoint source{Point2D(50, 40)};
    Output output;
    output.getRecording().setDataSource(&source);
    host.serve(output);
    output.setScaleDrawn(true);
    output.setPoint(Point2D(50, 40));
    Image frame = picture_testing::blackPicture(640, 480);
    output.process(frame);
    long allocations = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 20; ++i)
            output.process(frame);
        allocations = count.value();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frame.get().at<cv::Vec3b>(240, 64), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(frame.get().at<cv::Vec3b>(40, 50), cv::Vec3b(0, 255, 0));
}

// The world axes from a followed origin, through a perspective, allocate nothing on steady frames
// but what the library takes for their two labels' letters.
TEST(OutputAllocTest, TheWorldAxesAllocateNothingOfTheirOwn) {
    const MessageCapture log;
    TestHost host;
    MovablePoint source{Point2D(200, 200)};
    Output output;
    output.getRecording().setDataSource(&source);
    host.serve(output);
    Calibration calibration;
    calibration.setPlane(
        {Vector2D(100, 100), Vector2D(500, 120), Vector2D(520, 400), Vector2D(90, 380)}, 300, 200);
    calibration.frame().setUnit("cm");
    calibration.frame().setYUp(true);
    calibration.frame().followPoint(1);
    output.setCalibration(&calibration);
    output.setPoint(Point2D(200, 200));
    Image frame = picture_testing::blackPicture(640, 480);
    output.process(frame);
    long allocations = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 20; ++i)
            output.process(frame);
        allocations = count.value();
    }
    long byTheLibrary = 0;
    {
        cv::Mat scratch = frame.get().clone();
        AllocationCount count;
        for (const char* label : {"x [cm]", "y [cm]"})
            for (const int thickness : {3, 1})
                cv::putText(scratch, label, cv::Point(300, 300), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                            cv::Scalar(255, 255, 255), thickness, cv::LINE_AA);
        byTheLibrary = count.value();
    }
    EXPECT_EQ(allocations, 20 * byTheLibrary);
    // The x axis runs right of the origin (orange: much red, little blue).
    const cv::Vec3b onAxis = frame.get().at<cv::Vec3b>(200, 215);
    EXPECT_GT(onAxis[2], 150);
    EXPECT_LT(onAxis[0], 100);
}

// The trail is a ring of fixed size: filling it, wrapping round and breaking it where the point
// was lost allocate nothing either.
TEST(OutputAllocTest, TheTrailAllocatesNothing) {
    const MessageCapture log;
    TestHost host;
    MovablePoint source{Point2D(10, 40)};
    Output output;
    output.getRecording().setDataSource(&source);
    host.serve(output);
    output.setTrailLength(8);
    output.setPoint(Point2D(10, 40));
    Image frame = picture_testing::blackPicture(640, 480);
    output.process(frame);
    long allocations = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 30; ++i) {
            // Lost in frames 3, 10, 17 and 24.
            source.hasPoint = i % 7 != 3;
            source.moveBy(20, 0);
            output.process(frame);
        }
        allocations = count.value();
    }
    EXPECT_EQ(allocations, 0);
    // The trail holds the last 8 frames: x = 490, the loss, 530, 550, ..., 610, 610.
    Image last = picture_testing::blackPicture(640, 480);
    output.process(last);
    EXPECT_EQ(last.get().at<cv::Vec3b>(40, 540), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(last.get().at<cv::Vec3b>(40, 600), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(last.get().at<cv::Vec3b>(40, 510), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(last.get().at<cv::Vec3b>(40, 470), cv::Vec3b(0, 0, 0));
}

// Measuring a fixed set of measures allocates nothing once the first frame has sized what they
// are kept in: with their points missing nothing at all, and with the points there nothing
// beyond what the imaging library's own drawing of them takes (its font and arcs allocate).
TEST(OutputAllocTest, SteadyMeasuresAllocateNothingOfTheirOwn) {
    const MessageCapture log;
    TestHost host;
    MovablePoints source;
    Output output;
    output.getRecording().setDataSource(&source);
    host.serve(output);
    LengthScale scale;
    Analysis analysis;
    analysis.setMeasures(
        {Measure(Measure::Kind::Distance, 1, 2), Measure(Measure::Kind::Strain, 1, 2),
         Measure(Measure::Kind::Angle, 1, 2, 3), Measure(Measure::Kind::Inclination, 2, 3)});
    output.setLengthScale(&scale);
    output.setPoint(Point2D(100, 100));
    output.addPoint(Point2D(300, 100));
    output.addPoint(Point2D(300, 300));
    Image frame = picture_testing::blackPicture(640, 480);
    const auto countFrames = [&] {
        output.process(frame);
        AllocationCount count;
        for (int i = 0; i < 20; ++i)
            output.process(frame);
        return count.value();
    };
    const long withoutMeasures = countFrames();
    output.setAnalysis(&analysis);
    const long withMeasures = countFrames();
    MeasureDrawing drawing;
    Measure::Positions positions;
    std::vector<FollowedPoint> points;
    output.getPoints(points);
    Measure::positionsOf(points, positions);
    long byTheLibrary = 0;
    for (std::size_t i = 0; i < analysis.getMeasures().size(); ++i) {
        const std::string text = output.getMeasureText(i);
        AllocationCount count;
        drawing.draw(frame, analysis.getMeasures()[i], positions, text);
        byTheLibrary += count.value();
    }
    EXPECT_EQ(withMeasures - withoutMeasures, 20 * byTheLibrary);
    EXPECT_DOUBLE_EQ(output.getMeasureValue(0), 200.0 * scale.m / scale.n);

    for (FollowedPoint& point : source.points)
        point.lost = true;
    EXPECT_EQ(countFrames() - withoutMeasures, 0);
    EXPECT_EQ(output.getMeasureText(0), "?");
}

} // namespace
