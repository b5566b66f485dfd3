#include "TestHost.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/Output.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

// Replaces the allocation functions: it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

// A point source that stands still: the steady state of a tracked point.
class StillSource : public PointSource {
public:
    StillSource() : PointSource("Still") {}
    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void setup() override {}
    bool getPoint(Point2D& p) const override {
        p = Point2D(50, 40);
        return true;
    }
    void setPoint(const Point2D&) override {}
    void reset() override {}
};

// Once the first frame of a size is reported, annotating further frames of that size (point,
// scale bar) allocates nothing.
TEST(OutputAllocTest, SteadyFramesAllocateNothing) {
    std::ostringstream log;
    std::streambuf* previous = std::cout.rdbuf(log.rdbuf());
    TestHost host;
    StillSource source;
    Output output;
    output.getRecording().setDataSource(&source);
    output.setScaleDrawn(true);
    output.setPoint(Point2D(50, 40));
    Image frame(640, 480, 3, 0);
    frame.get().setTo(cv::Scalar::all(0));
    output.process(frame);
    long allocations = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 20; ++i)
            output.process(frame);
        allocations = count.value();
    }
    std::cout.rdbuf(previous);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frame.get().at<cv::Vec3b>(240, 64), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(frame.get().at<cv::Vec3b>(40, 50), cv::Vec3b(0, 255, 0));
}

} // namespace
