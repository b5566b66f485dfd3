#include "TempDirectory.h"
#include "app/TrackAnalysis.h"
#include "app/TrackCommandLine.h"
#include "process/MovingTexture.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

// Counts the allocations of one size range in the whole program, the reader thread and the
// imaging library included: the pictures of decoded frames, which the library allocates with a
// little room for its alignment beyond the pixels.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::size_t> watchedSize{0};
std::atomic<long> watchedCount{0};
constexpr std::size_t alignmentRoom = 256;

void note(std::size_t size) {
    const std::size_t watched = watchedSize.load(std::memory_order_relaxed);
    if (watched != 0 && size >= watched && size < watched + alignmentRoom)
        watchedCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
    note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
    note(size);
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    note(size);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

// odrel-track gives every frame back to the reader once the chain is done with it, so that the
// analysis of a video allocates no picture per frame once it runs: decoding ahead fills the
// pictures of frames already analysed. So it does on one thread, frame after frame, and on two,
// where the pipeline prepares the next frame in a picture the chain gave back.
class TrackAnalysisAlloc : public testing::TestWithParam<int> {};

TEST_P(TrackAnalysisAlloc, TheAnalysisAllocatesNoPicturePerFrame) {
    const int threads = GetParam();
    const TempDirectory directory("odrel-track-alloc");
    const std::string file = directory.path("moving.avi");
    const cv::Size size(320, 240);
    constexpr int frames = 60;
    {
        const MovingTexture texture(MovingTexture::texture(400, 320, 11), size, 30);
        cv::VideoWriter writer(file, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
        ASSERT_TRUE(writer.isOpened());
        for (int t = 0; t < frames; ++t)
            writer.write(texture.frame(cv::Point2d(0.6 * t, 0.3 * t)).get());
    }
    const std::vector<const char*> argv{"odrel-track", "--quiet", "--every-frame",
                                        "--point",     "160,120", file.c_str()};
    const TrackCommandLine line(static_cast<int>(argv.size()), argv.data());
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    TrackAnalysis analysis(line);
    // Counted from frame 10 to 50, when the reader runs ahead with pictures given back.
    constexpr long from = 10;
    constexpr long to = 50;
    long counted = -1;
    analysis.run([&](long done) {
        if (done == from) {
            watchedCount = 0;
            watchedSize = static_cast<std::size_t>(size.area()) * 3;
        } else if (done == to) {
            watchedSize = 0;
            counted = watchedCount.load();
        }
    });
    watchedSize = 0;
    cv::setNumThreads(before);
    ASSERT_EQ(analysis.getFramesAnalysed(), frames);
    ASSERT_EQ(analysis.getLostAt(), -1);
    EXPECT_EQ(analysis.wasPipelined(), threads >= 2);
    // One picture a frame would be 40; a picture let go now and then (one the reader took while
    // the chain still held it) stays far below that.
    EXPECT_LE(counted, 4);
}

INSTANTIATE_TEST_SUITE_P(TrackAnalysisAllocTest, TrackAnalysisAlloc, testing::Values(1, 2));
