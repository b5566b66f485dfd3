#include "PictureTesting.h"
#include "TestHost.h"
#include "imaging/Image.h"
#include "process/filters/Preparation.h"
#include "ui/dialogs/PreparationDialog.h"
#include "ui/editors/PreparationEditor.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>

// Replaces the allocation functions, so it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

constexpr int frames = 10;

// Allocations of `frames` runs of the work after three runs to warm up.
long allocationsOf(const std::function<void()>& work) {
    for (int run = 0; run < 3; ++run)
        work();
    AllocationCount count;
    for (int run = 0; run < frames; ++run)
        work();
    return count.value();
}

} // namespace

// The open set-up dialog lists the channels of every frame the program shows; a steady stream
// of frames of the same channels rebuilds no list, so the frame path allocates only what the
// filters' library calls do. The library runs on one thread, so that its own allocations are the
// same for the same data every time.
TEST(PreparationEditorAllocTest, AnOpenEditorAddsNoAllocationToAFrame) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(0);
    TestHost host;
    Image shown = picture_testing::syntheticFrame(320, 240, 3);
    host.image.swap(shown);
    const Image original = picture_testing::syntheticFrame(320, 240, 3);
    Image frame(original);
    auto next = [&]() -> Image& {
        original.get().copyTo(frame.get());
        return frame;
    };
    const long direct = allocationsOf([&] {
        cv::Mat& picture = next().get();
        cv::threshold(picture, picture, 48.0, 255.0, cv::THRESH_TOZERO);
        cv::erode(picture, picture, cv::Mat(), cv::Point(-1, -1), 1);
    });
    Preparation preparation;
    preparation.setChannel("BGR");
    PreparationEditor editor(preparation, host.image, host.processing());
    editor.show();
    editor.getDialog()->cancelApply();
    EXPECT_EQ(allocationsOf([&] {
                  Image& current = next();
                  editor.frameShown(current);
                  preparation.process(current);
              }),
              direct);
    EXPECT_EQ(editor.getDialog()->getChannel(), "BGR");
    editor.getDialog()->hide();
    cv::setNumThreads(threads);
}
