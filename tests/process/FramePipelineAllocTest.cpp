#include "AllocationCounter.h"
#include "process/FramePipeline.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

// Once its ring has pictures, the pipeline allocates nothing per frame on either thread: the
// source decodes into the picture it is given back, the preparation works in place and the
// frames travel by swap.
TEST(FramePipelineAllocTest, TheSteadyStateAllocatesNothingPerFrame) {
    constexpr long frames = 200;
    constexpr long from = 20;
    constexpr long to = 180;
    static_assert(frames < 250, "every frame's value is its index");
    long position = 0;
    FramePipeline pipeline(
        [&position](FramePipeline::Frame& frame) {
            if (position >= frames) {
                Image().swap(frame.image);
                return;
            }
            frame.image.get().create(48, 64, CV_8UC3);
            frame.image.get().at<cv::Vec3b>(0, 0)[0] = static_cast<unsigned char>(position % 250);
            frame.index = position++;
        },
        [](Image& image) {
            image.get().at<cv::Vec3b>(0, 0)[0] = 255 - image.get().at<cv::Vec3b>(0, 0)[0];
        });
    FramePipeline::Frame frame;
    long taken = 0;
    long sum = 0;
    while (pipeline.next(frame)) {
        if (taken == from) {
            allocation_counter::allocations = 0;
            allocation_counter::counting = true;
        } else if (taken == to) {
            allocation_counter::counting = false;
        }
        ASSERT_EQ(frame.index, taken);
        sum += 255 - frame.image.get().at<cv::Vec3b>(0, 0)[0];
        ++taken;
    }
    allocation_counter::counting = false;
    EXPECT_EQ(taken, frames);
    // Every frame once, inverted by the preparation: 0 + 1 + ... + (frames - 1).
    EXPECT_EQ(sum, (frames - 1) * frames / 2);
    EXPECT_EQ(allocation_counter::allocations.load(), 0);
}
