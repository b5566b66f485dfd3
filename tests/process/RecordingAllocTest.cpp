#include "MovablePoint.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/records/Recording.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

// After the standard headers, whose declarations of malloc and its kin it replaces.
#include "AllocationCounter.h"

namespace {

class RecordingAllocTest : public testing::Test {
protected:
    boost::posix_time::ptime now = boost::posix_time::time_from_string("2005-08-16 11:23:07");
    Record::ClockOverride clock{[this] { return now; }};
    MovablePoint source{Point2D(0, 0)}; // the test moves its point
    Recording recording{&source};
    Image frame{32, 24, 3, 0};
};

} // namespace

TEST_F(RecordingAllocTest, FramesThatAddNoRecordAllocateNothing) {
    recording.setPoint(Point2D(0, 0));
    recording.process(frame);
    long allocations = 0;
    {
        const AllocationCount count;
        // A resting point, then a moving point within the 30 s period.
        for (int i = 0; i < 20; ++i)
            recording.process(frame);
        for (int i = 0; i < 20; ++i) {
            source.point.setX(i + 1.0);
            now += boost::posix_time::seconds(1);
            recording.process(frame);
        }
        allocations = count.value();
    }
    EXPECT_EQ(recording.getCurrentSeries().size(), 1u);
    EXPECT_EQ(allocations, 0);
}

TEST_F(RecordingAllocTest, AddingARecordToASeriesWithRoomAllocatesNothing) {
    recording.setPoint(Point2D(0, 0));
    for (int i = 0; i < 100; ++i) {
        source.point.setX(i + 1.0);
        now += boost::posix_time::seconds(31);
        recording.process(frame);
    }
    // Forgetting keeps the series' room; the time stamp fits the string's own buffer.
    recording.reset();
    recording.setPoint(Point2D(0, 0));
    long allocations = 0;
    {
        const AllocationCount count;
        for (int i = 0; i < 50; ++i) {
            source.point.setX(i + 1.0);
            now += boost::posix_time::seconds(31);
            recording.process(frame);
        }
        allocations = count.value();
    }
    EXPECT_EQ(recording.getRecordCount(), 51u);
    EXPECT_EQ(allocations, 0);
}
