#include "AllocationCounter.h"

#include "imaging/Image.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <string>

// The per-frame operations of Image once its work images are reserved. Each test measures the
// allocations inside one counting scope and checks the count after the scope has ended, so
// that the test framework's own allocations are not counted.

namespace {

Image frame(int width, int height, int channels) {
    Image image(width, height, channels, 0);
    cv::RNG rng(12345);
    rng.fill(image.get(), cv::RNG::UNIFORM, 0, 256);
    return image;
}

} // namespace

TEST(ImageAllocTest, CounterSeesTheLibrarysPixelBuffers) {
    long counted = 0;
    {
        const AllocationCount count;
        const cv::Mat mat(480, 640, CV_8UC3);
        counted = count.value();
    }
    EXPECT_GE(counted, 1);
    {
        const AllocationCount count;
        const Image image(640, 480, 3, 0);
        counted = count.value();
    }
    EXPECT_GE(counted, 1);
    {
        const AllocationCount count;
        Image work;
        work.reserve(320, 240, 1, 0);
        counted = count.value();
    }
    EXPECT_GE(counted, 1);
}

TEST(ImageAllocTest, ReserveOfTheSameOrASmallerSizeAllocatesNothing) {
    Image work;
    work.reserve(640, 480, 1, 0);
    long counted = 0;
    {
        const AllocationCount count;
        for (int i = 0; i < 10; ++i) {
            work.reserve(640, 480, 1, 0);
            work.reserve(320, 240, 1, 0);
            work.reserve(1, 1, 1, 0);
        }
        counted = count.value();
    }
    EXPECT_EQ(counted, 0);
}

TEST(ImageAllocTest, ChannelOutAndBackAllocatesNothingOnceWorkIsReserved) {
    Image image = frame(640, 480, 3);
    image.setROI(cv::Rect(10, 20, 100, 50));
    Image work;
    // The first call reserves the work image.
    image.getChannel(2, work);
    long counted = 0;
    {
        const AllocationCount count;
        for (int i = 0; i < 10; ++i) {
            image.getChannel(static_cast<unsigned>(i % 3) + 1, work);
            image.setChannel(static_cast<unsigned>(i % 3) + 1, work);
        }
        counted = count.value();
    }
    EXPECT_EQ(counted, 0);
}

TEST(ImageAllocTest, SwapGuardsViewsAndRegionsAllocateNothing) {
    Image view = frame(640, 480, 3);
    Image next = frame(640, 480, 3);
    long counted = 0;
    {
        const AllocationCount count;
        for (int i = 0; i < 10; ++i) {
            view.setROI(cv::Rect(i, i, 200, 100));
            {
                const Image::RoiKeeper roiKeeper(view);
                const Image::CoiKeeper coiKeeper(view);
                view.swap(next);
                view.setCOI(1);
            }
            const cv::Mat region = view.view();
            const cv::Rect roi = view.getROI();
            if (region.cols != roi.width)
                break;
        }
        counted = count.value();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(view.getROI(), cv::Rect(9, 9, 200, 100));
}

TEST(ImageAllocTest, ChannelNamesAllocateNothing) {
    const Image image = frame(64, 48, 3);
    long counted = 0;
    int sum = 0;
    {
        const AllocationCount count;
        for (int i = 0; i < 10; ++i) {
            sum += image.GetChannel("G");
            sum += static_cast<int>(image.GetChannel(2u).size());
        }
        counted = count.value();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(sum, 30);
}

TEST(ImageAllocTest, CopyFromIntoAPictureOfTheSameSizeAllocatesNothingAndCopiesEverything) {
    Image source = frame(640, 480, 3);
    source.setROI(cv::Rect(10, 20, 300, 200));
    source.setCOI(2);
    source.setTime(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 21)));
    Image target(640, 480, 3, 0);
    const uchar* pixels = target.get().data;
    long counted = 0;
    {
        const AllocationCount count;
        target.copyFrom(source);
        counted = count.value();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(target.get().data, pixels);
    EXPECT_EQ(cv::norm(target.get(), source.get(), cv::NORM_INF), 0.0);
    EXPECT_EQ(target.getROI(), source.getROI());
    EXPECT_EQ(target.getCOI(), 2);
    EXPECT_EQ(target.getTime(), source.getTime());
}

TEST(ImageAllocTest, CopyFromLeavesAPictureSharedWithAnotherMatrixAsItWas) {
    const Image source = frame(64, 48, 3);
    Image target(64, 48, 3, 0);
    target.get().setTo(cv::Scalar::all(0));
    const cv::Mat other = target.get();
    target.copyFrom(source);
    EXPECT_NE(target.get().data, other.data);
    EXPECT_EQ(cv::countNonZero(other.reshape(1)), 0);
    EXPECT_EQ(cv::norm(target.get(), source.get(), cv::NORM_INF), 0.0);
}

namespace {

// A part copied into a target picture: the target's own layout and sharing, the part (in the
// source region's coordinates) and the pixels that take the source's values.
struct PartCopy {
    const char* label;
    cv::Size targetSize;
    bool shared;
    cv::Rect part;
    cv::Rect copied; // in the picture's coordinates; the whole picture for a whole copy
    bool allocates;
};

std::ostream& operator<<(std::ostream& out, const PartCopy& c) {
    return out << c.label;
}

class ImageCopyPartTest : public testing::TestWithParam<PartCopy> {};

} // namespace

// Only the part is written into a picture of the source's layout that nothing else shares; any
// other target gets the whole copy. The region, channel of interest and time are the source's.
TEST_P(ImageCopyPartTest, CopiesThePartIntoItsOwnPictureOrTheWholeFrame) {
    const PartCopy& c = GetParam();
    Image source = frame(64, 48, 3);
    source.setROI(cv::Rect(4, 2, 56, 44));
    source.setCOI(1);
    source.setTime(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 21)));
    Image target(c.targetSize.width, c.targetSize.height, 3, 0);
    target.get().setTo(cv::Scalar::all(0));
    const cv::Mat sharer = c.shared ? target.get() : cv::Mat();
    const uchar* pixels = target.get().data;
    long counted = 0;
    {
        const AllocationCount count;
        target.copyFrom(source, c.part);
        counted = count.value();
    }
    EXPECT_EQ(counted > 0, c.allocates);
    // A new picture may come where the old one was freed: only the kept one is told by it.
    if (!c.allocates) {
        EXPECT_EQ(target.get().data, pixels);
    }
    ASSERT_EQ(target.get().size(), source.get().size());
    cv::Mat expected(source.get().size(), source.get().type(), cv::Scalar::all(0));
    if (c.copied.area() > 0)
        source.get()(c.copied).copyTo(expected(c.copied));
    EXPECT_EQ(cv::norm(target.get(), expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(target.getROI(), source.getROI());
    EXPECT_EQ(target.getCOI(), 1);
    EXPECT_EQ(target.getTime(), source.getTime());
    if (c.shared) {
        EXPECT_EQ(cv::countNonZero(sharer.reshape(1)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageAllocTest, ImageCopyPartTest,
    testing::Values(
        PartCopy{"PartWithinTheRegion", {64, 48}, false, {10, 5, 20, 15}, {14, 7, 20, 15}, false},
        PartCopy{
            "PartClippedToTheRegion", {64, 48}, false, {40, 30, 50, 50}, {44, 32, 16, 14}, false},
        PartCopy{"NoPartLeft", {64, 48}, false, {100, 100, 5, 5}, {0, 0, 0, 0}, false},
        PartCopy{"TargetOfAnotherSize", {32, 24}, false, {10, 5, 20, 15}, {0, 0, 64, 48}, true},
        PartCopy{"SharedTarget", {64, 48}, true, {10, 5, 20, 15}, {0, 0, 64, 48}, true}),
    [](const testing::TestParamInfo<PartCopy>& info) { return std::string(info.param.label); });
