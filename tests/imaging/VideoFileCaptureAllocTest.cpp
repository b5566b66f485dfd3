#include "AllocationCounter.h"

#include "imaging/VideoFileCapture.h"

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

constexpr int frames = 40;

// Allocations of the whole program (the reader thread and the decoder included) while the
// frames after the first few are taken, each given back when recycling.
long allocationsPlaying(const std::string& file, bool recycling) {
    VideoFileCapture capture(file);
    for (int n = 0; n < 8; ++n) {
        Image frame = capture.queryFrame();
        if (recycling)
            capture.recycle(frame);
    }
    long counted = 0;
    {
        const AllocationCount count;
        for (int n = 8; n < frames; ++n) {
            Image frame = capture.queryFrame();
            if (recycling)
                capture.recycle(frame);
        }
        counted = count.value();
    }
    return counted;
}

} // namespace

TEST(VideoFileCaptureAllocTest, RecycledFramesSaveThePictureOfEveryFrame) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("odrel-recycle-" + std::to_string(::getpid()) + ".avi");
    {
        cv::VideoWriter writer(file.string(), cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                               cv::Size(320, 240), true);
        ASSERT_TRUE(writer.isOpened());
        for (int n = 0; n < frames; ++n)
            writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(5 * n)));
    }
    // The fewest of a few runs each: on a loaded machine the reader thread's waits vary and
    // allocate a little now and then, which the fewest leaves out.
    long plain = allocationsPlaying(file.string(), false);
    long recycled = allocationsPlaying(file.string(), true);
    for (int run = 0; run < 4; ++run) {
        plain = std::min(plain, allocationsPlaying(file.string(), false));
        recycled = std::min(recycled, allocationsPlaying(file.string(), true));
    }
    std::filesystem::remove(file);
    // A new picture costs at least its pixel buffer; recycling saves it in every frame taken, but
    // for those the reader decoded ahead while no recycled picture was back yet, which a loaded
    // machine's scheduling decides: at most as many as it decodes ahead.
    const long taken = frames - 8;
    const long ahead = static_cast<long>(VideoFileCapture::framesAhead);
    EXPECT_LE(recycled, plain - (taken - ahead)) << "plain " << plain << ", recycled " << recycled;
}
