/*
 * Counts the memory allocations of the filters while they work on frame after frame. The expected
 * number is either zero or what the same OpenCV calls allocate when made directly on the same
 * pixels. Both sides are measured by the same helper, which runs the work a few times before it
 * counts, so buffers that a filter keeps between frames are already there. The filters are
 * therefore created outside the measured work, and the fixture holds OpenCV to one thread so that
 * the two counts can be compared.
 */
#include "PictureTesting.h"
#include "TestHost.h"
#include "imaging/Image.h"
#include "process/filters/Canny.h"
#include "process/filters/Denoise.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/Preparation.h"
#include "process/filters/Threshold.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <iostream>
#include <string>

// Replaces the allocation functions, so it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

// The printed figures are totals divided by this number in whole numbers, so a total of 9 prints
// as 0. The checks compare the totals and miss nothing.
constexpr int frames = 10;

using picture_testing::syntheticFrame;

// Allocations of `frames` runs of the work after three runs to warm up.
long allocationsOf(const std::function<void()>& work) {
    // The first runs may create work images and other buffers that later runs use again; they are
    // left out of the count.
    for (int run = 0; run < 3; ++run)
        work();
    // Counting starts where this object is created, so it has to stand after the warm-up.
    AllocationCount count;
    for (int run = 0; run < frames; ++run)
        work();
    return count.value();
}

// The library runs its calls on one thread here, so that its own allocations are the same for
// the same data every time.
class FilterAllocTest : public testing::Test {
protected:
    void SetUp() override {
        threads = cv::getNumThreads();
        // With 0, OpenCV runs its functions sequentially. The setting holds for the whole process,
        // which is why TearDown puts the old number back.
        cv::setNumThreads(0);
    }
    void TearDown() override { cv::setNumThreads(threads); }

    int threads = 0;
};

// The channel counts from 1, and 0 stands for all channels: channel 2 is index 1 in the OpenCV
// calls below.
struct Shape {
    int width;
    int height;
    int channels;
    int channel;
};

// Lets the test framework print a parameter readably; the Canny test uses it for its own output
// too.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    return out << shape.width << "x" << shape.height << "x" << shape.channels << " channel "
               << shape.channel;
}

// Two classes, so that each filter gets its own list of shapes while both keep the thread setting
// of the common fixture.
class LowPassAlloc : public FilterAllocTest, public testing::WithParamInterface<Shape> {};
class CannyAlloc : public FilterAllocTest, public testing::WithParamInterface<Shape> {};

// Each frame starts from the same pixels; copying into a picture of the same size allocates
// nothing.
struct Frames {
    explicit Frames(const Shape& shape)
        : original(syntheticFrame(shape.width, shape.height, shape.channels)), frame(original) {
        frame.setCOI(shape.channel);
    }
    // Hands out the same picture every time, so the filtered pixels of the previous run are
    // overwritten. Being free of allocations, it can be part of the measured work.
    Image& next() {
        original.get().copyTo(frame.get());
        return frame;
    }
    // Has to be declared before frame, which is constructed from it: members are initialised in
    // the order of their declaration.
    Image original;
    Image frame;
};

} // namespace

// Frames small enough that the library's pyramid calls work in their stack buffers.
TEST_P(LowPassAlloc, AllocatesNothingPerFrame) {
    Frames input(GetParam());
    Denoise filter;
    EXPECT_EQ(allocationsOf([&] { filter.apply(input.next()); }), 0);
}

// The odd size 63x47 does not halve evenly, and channel 4 is the last of four.
INSTANTIATE_TEST_SUITE_P(FilterAllocTest, LowPassAlloc,
                         testing::Values(Shape{64, 48, 3, 0}, Shape{63, 47, 3, 2},
                                         Shape{64, 48, 1, 0}, Shape{63, 47, 4, 4}));

TEST_F(FilterAllocTest, LowPassReusesLargerWorkImagesForSmallerFrames) {
    Image large = syntheticFrame(128, 96, 3);
    Denoise filter;
    // Makes the work images large enough for 128x96, so the smaller frames below need no warm-up
    // of their own.
    filter.apply(large);
    Frames input(Shape{64, 48, 3, 0});
    // Created after the input frames, whose own pictures would otherwise be counted.
    AllocationCount count;
    filter.apply(input.next());
    filter.apply(input.next());
    EXPECT_EQ(count.value(), 0);
    // The work pictures are the filter's own: a new filter makes its own and leaves these alone.
    Denoise().apply(input.next());
    EXPECT_GT(count.value(), 0);
    // The count goes on running, so the new filter's allocations are noted here and the old filter
    // must add none to them.
    const long before = count.value();
    filter.apply(input.next());
    EXPECT_EQ(count.value(), before);
}

TEST_F(FilterAllocTest, LowPassOfLargeFramesAllocatesOnlyWhatTheLibraryCallsDo) {
    const Shape shape{640, 480, 3, 0};
    Frames input(shape);
    Denoise filter;
    const long filtered = allocationsOf([&] { filter.apply(input.next()); });
    // Both pictures are made before counting, the half one with 320x240 pixels. What is counted in
    // the direct run is then what the library allocates inside its calls.
    cv::Mat full(shape.height, shape.width, CV_8UC1);
    cv::Mat half(shape.height / 2, shape.width / 2, CV_8UC1);
    const long direct = allocationsOf([&] {
        const cv::Mat& picture = input.next().get();
        for (int channel = 0; channel < 3; ++channel) {
            cv::extractChannel(picture, full, channel);
            cv::pyrDown(full, half, half.size());
            cv::pyrUp(half, full, full.size());
            // Writes to the picture being read above, since next() returns this same frame.
            cv::insertChannel(full, input.frame.get(), channel);
        }
    });
    std::cout << "Low-Pass 640x480x3: " << filtered / frames << " allocations per frame, "
              << direct / frames << " by the library calls" << std::endl;
    EXPECT_EQ(filtered, direct);
}

TEST_P(CannyAlloc, AllocatesOnlyWhatTheLibrarysCannyDoes) {
    const Shape& shape = GetParam();
    Frames input(shape);
    Canny filter(10.0, 60.0, 3);
    const long filtered = allocationsOf([&] { filter.apply(input.next()); });
    cv::Mat source(shape.height, shape.width, CV_8UC1);
    cv::Mat edges(shape.height, shape.width, CV_8UC1);
    // Channel 2 gives 1 for both first and last, a single pass; channel 0 with three channels
    // gives 0 to 2.
    const int first = shape.channel ? shape.channel - 1 : 0;
    const int last = shape.channel ? shape.channel - 1 : shape.channels - 1;
    const long direct = allocationsOf([&] {
        cv::Mat& picture = input.next().get();
        for (int channel = first; channel <= last; ++channel) {
            cv::extractChannel(picture, source, channel);
            // Takes the same thresholds and aperture as the filter above, since the library's
            // allocations are only sure to match for the same work.
            cv::Canny(source, edges, 10.0, 60.0, 3);
            cv::insertChannel(edges, picture, channel);
        }
    });
    std::cout << "Canny " << shape << ": " << filtered / frames << " allocations per frame, "
              << direct / frames << " by the library calls" << std::endl;
    EXPECT_EQ(filtered, direct);
}

INSTANTIATE_TEST_SUITE_P(FilterAllocTest, CannyAlloc,
                         testing::Values(Shape{64, 48, 3, 0}, Shape{320, 240, 3, 0},
                                         Shape{320, 240, 3, 2}, Shape{64, 48, 1, 0}));

TEST_F(FilterAllocTest, ThresholdAllocatesNothingPerFrame) {
    // Covers the whole picture and a single channel; neither may cost an allocation once warmed
    // up.
    for (int channel : {0, 2}) {
        Frames input(Shape{320, 240, 3, channel});
        Threshold filter(48.0, 3);
        EXPECT_EQ(allocationsOf([&] { filter.apply(input.next()); }), 0) << channel;
    }
}

TEST_F(FilterAllocTest, ErosionAndDilationAllocateOnlyWhatTheLibraryCallsDo) {
    for (int channel : {0, 2}) {
        SCOPED_TRACE(channel);
        Frames input(Shape{320, 240, 3, channel});
        // The matrix takes rows first, so 240 by 320 fits the 320x240 frame and extractChannel
        // need not allocate it anew.
        cv::Mat single(240, 320, CV_8UC1);
        // The same calls on the same pixels: the whole picture, or its channel taken out.
        const auto direct = [&](const std::function<void(cv::Mat&)>& operation) {
            return allocationsOf([&] {
                cv::Mat& picture = input.next().get();
                // Without a chosen channel the operation runs in place on all channels at once,
                // with no channel taken out or put back.
                if (channel == 0) {
                    operation(picture);
                    return;
                }
                cv::extractChannel(picture, single, channel - 1);
                operation(single);
                cv::insertChannel(single, picture, channel - 1);
            });
        };
        // The 2 iterations match the last argument of the direct call, as do the 3 of the dilation
        // below. The empty matrix there selects OpenCV's 3x3 rectangle and the point (-1, -1) its
        // centre.
        Erode erode(2);
        const long eroded = allocationsOf([&] { erode.apply(input.next()); });
        const long erodedDirectly = direct(
            [](cv::Mat& region) { cv::erode(region, region, cv::Mat(), cv::Point(-1, -1), 2); });
        Dilate dilate(3);
        const long dilated = allocationsOf([&] { dilate.apply(input.next()); });
        const long dilatedDirectly = direct(
            [](cv::Mat& region) { cv::dilate(region, region, cv::Mat(), cv::Point(-1, -1), 3); });
        std::cout << "Erode, channel " << channel << ": " << eroded / frames
                  << " allocations per frame (library " << erodedDirectly / frames
                  << "); Dilate: " << dilated / frames << " (library " << dilatedDirectly / frames
                  << ")" << std::endl;
        EXPECT_EQ(eroded, erodedDirectly);
        EXPECT_EQ(dilated, dilatedDirectly);
    }
}

TEST_F(FilterAllocTest, PreparationAllocatesOnlyWhatItsFiltersLibraryCallsDo) {
    TestHost host;
    Image shown = syntheticFrame(320, 240, 3);
    host.image.swap(shown);
    Preparation preparation;
    Frames input(Shape{320, 240, 3, 0});
    // Stands for a preparation left at its defaults: a threshold at 48 that sets lower pixels to
    // zero, then one erosion, both in place. Running the filters one after the other may add no
    // allocation to these two calls.
    const long direct = allocationsOf([&] {
        cv::Mat& picture = input.next().get();
        cv::threshold(picture, picture, 48.0, 255.0, cv::THRESH_TOZERO);
        cv::erode(picture, picture, cv::Mat(), cv::Point(-1, -1), 1);
    });
    EXPECT_EQ(allocationsOf([&] { preparation.process(input.next()); }), direct);

    // With a stored channel.
    preparation.setChannel("BGR");
    // The expected count is still that of the whole picture, so dealing with the stored channel
    // may not cost an allocation per frame. Storing it happens before counting starts.
    EXPECT_EQ(allocationsOf([&] { preparation.process(input.next()); }), direct);
}
