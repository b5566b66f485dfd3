#include "MessageCapture.h"
#include "MovablePoint.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/Output.h"

#include <gtest/gtest.h>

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

} // namespace
