#include "process/FramePipeline.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A source of small frames numbered from a position the test may move while the worker is
// parked: frame n is 8 x 4 pixels of value n % 200, decoded into the frame's own pixels when it
// has them. It can end after a count, throw at a frame, and block at a frame until it is
// interrupted; it notes the pictures it decoded into.
class CountingSource {
public:
    void operator()(FramePipeline::Frame& frame) {
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        const long index = position++;
        if (index == blockAt) {
            blocked = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return;
        }
        if (index == throwAt)
            throw std::runtime_error("frame " + std::to_string(index) + " cannot be decoded");
        if (index >= count) {
            // The end keeps the picture for a later frame, as a reader does.
            if (frame.image.hasData())
                spare.swap(frame.image);
            return;
        }
        if (!frame.image.hasData())
            frame.image.swap(spare);
        if (frame.image.hasData())
            ++reused;
        frame.image.get().create(4, 8, CV_8UC1);
        frame.image.get().setTo(cv::Scalar::all(static_cast<double>(index % 200)));
        pictures.insert(frame.image.get().data);
        frame.index = index;
        frame.notice = index == noticeAt ? "a gap before " + std::to_string(index) : "";
        lock.unlock();
    }

    void interrupt() {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    void waitUntilBlocked() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return blocked; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    long position = 0;
    long count = 1000000;
    long throwAt = -1;
    long blockAt = -1;
    long noticeAt = -1;
    bool blocked = false;
    bool released = false;
    long calls = 0;
    long reused = 0;
    std::set<const unsigned char*> pictures;
    Image spare;
};

// Adds 1 to every pixel; throws at a frame of that value, and tells a latch once it has
// prepared a number of frames.
class CountingPreparation {
public:
    void operator()(Image& image) {
        const int value = image.get().at<unsigned char>(0, 0);
        if (value == throwAt)
            throw std::runtime_error("the filter failed at " + std::to_string(value));
        image.get() += cv::Scalar::all(1);
        const std::lock_guard<std::mutex> lock(mutex);
        ++prepared;
        changed.notify_all();
    }

    void waitUntilPrepared(long frames) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return prepared >= frames; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    long prepared = 0;
    int throwAt = -1;
};

class FramePipelineTest : public testing::Test {
protected:
    std::unique_ptr<FramePipeline> start(std::size_t depth = FramePipeline::defaultDepth) {
        return std::make_unique<FramePipeline>([this](FramePipeline::Frame& f) { (*source)(f); },
                                               [this](Image& image) { (*preparation)(image); },
                                               [this] { source->interrupt(); }, depth);
    }

    // A fresh source and preparation, for the next pipeline.
    void renew() {
        source = std::make_unique<CountingSource>();
        preparation = std::make_unique<CountingPreparation>();
    }

    // The value of the frame's pixels, the preparation's 1 taken off again.
    static int sourceValue(const FramePipeline::Frame& frame) {
        return frame.image.get().at<unsigned char>(0, 0) - 1;
    }

    std::unique_ptr<CountingSource> source = std::make_unique<CountingSource>();
    std::unique_ptr<CountingPreparation> preparation = std::make_unique<CountingPreparation>();
    FramePipeline::Frame frame;
};

} // namespace

// Every frame comes out once, in order, prepared, with its index and notice; the end is given
// again and again. The pictures go round: after the first few every frame is decoded into the
// picture of one given back, and no more pictures are made than the ring and the consumer hold.
TEST_F(FramePipelineTest, FramesComeOutInOrderPreparedInPicturesUsedAgain) {
    for (const std::size_t depth : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
        SCOPED_TRACE(depth);
        renew();
        source->count = 40;
        source->noticeAt = 7;
        std::unique_ptr<FramePipeline> pipeline = start(depth);
        for (long n = 0; n < 40; ++n) {
            ASSERT_TRUE(pipeline->next(frame)) << n;
            EXPECT_EQ(frame.index, n);
            EXPECT_EQ(sourceValue(frame), n);
            EXPECT_EQ(frame.notice, n == 7 ? "a gap before 7" : "");
        }
        EXPECT_FALSE(pipeline->next(frame));
        EXPECT_FALSE(pipeline->next(frame));
        EXPECT_EQ(frame.index, 39);
        pipeline.reset();
        EXPECT_LE(source->pictures.size(), depth + 1);
        EXPECT_GE(source->reused, 40 - static_cast<long>(depth) - 1);
    }
}

// An error of the source or of the preparation comes out at its frame's place, after every
// frame before it, once; then the pipeline is at its end. isSourceError tells where it arose.
TEST_F(FramePipelineTest, AnErrorComesOutAtItsFramesPlace) {
    struct Case {
        long sourceThrowsAt;
        int preparationThrowsAt;
        const char* text;
        bool fromSource;
    };
    for (const Case& c : {Case{5, -1, "frame 5 cannot be decoded", true},
                          Case{-1, 5, "the filter failed at 5", false},
                          Case{0, -1, "frame 0 cannot be decoded", true}}) {
        SCOPED_TRACE(c.text);
        renew();
        source->throwAt = c.sourceThrowsAt;
        preparation->throwAt = c.preparationThrowsAt;
        std::unique_ptr<FramePipeline> pipeline = start();
        const long before = c.sourceThrowsAt >= 0 ? c.sourceThrowsAt : c.preparationThrowsAt;
        for (long n = 0; n < before; ++n) {
            ASSERT_TRUE(pipeline->next(frame));
            EXPECT_EQ(frame.index, n);
        }
        try {
            pipeline->next(frame);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
        EXPECT_EQ(pipeline->isSourceError(), c.fromSource);
        EXPECT_FALSE(pipeline->next(frame));
        pipeline.reset();
        // Nothing was decoded after the error.
        EXPECT_EQ(source->calls, before + 1);
    }
}

// Closing returns while the ring is full and the worker waits for room, and while the worker
// waits in the source, whether the consumer took frames or none: the frames in flight are let
// go (the sanitizer build finds what leaks). The worker decodes no frame beyond the ring.
TEST_F(FramePipelineTest, ClosingNeverWaitsForTheConsumer) {
    for (const long taken : {0L, 1L, 3L}) {
        SCOPED_TRACE(taken);
        renew();
        {
            std::unique_ptr<FramePipeline> pipeline = start(2);
            for (long n = 0; n < taken; ++n)
                ASSERT_TRUE(pipeline->next(frame));
            preparation->waitUntilPrepared(taken + 2);
            pipeline.reset();
        }
        EXPECT_EQ(source->calls, taken + 2);

        renew();
        source->blockAt = taken + 1;
        {
            std::unique_ptr<FramePipeline> pipeline = start(3);
            for (long n = 0; n < taken; ++n)
                ASSERT_TRUE(pipeline->next(frame));
            source->waitUntilBlocked();
            pipeline.reset();
        }
        EXPECT_TRUE(source->released);
        EXPECT_EQ(source->calls, taken + 2);
    }
}

// A flush drops the frames in flight and parks the worker, which calls the source no more: the
// source can be moved (a seek), and the next frames come from there in pictures used again. A
// flush after the end, or after an error, lets the pipeline go on from the new position.
TEST_F(FramePipelineTest, AFlushDropsTheFramesInFlightAndGoesOnFromTheSeek) {
    source->count = 300;
    source->throwAt = 120;
    std::unique_ptr<FramePipeline> pipeline = start(3);
    for (long n = 0; n < 4; ++n)
        ASSERT_TRUE(pipeline->next(frame));
    pipeline->flush();
    {
        const std::lock_guard<std::mutex> lock(source->mutex);
        const long calls = source->calls;
        EXPECT_GE(calls, 4);
        EXPECT_LE(calls, 4 + 3 + 1);
        source->position = 100;
    }
    for (long n = 100; n < 120; ++n) {
        ASSERT_TRUE(pipeline->next(frame)) << n;
        EXPECT_EQ(frame.index, n);
        EXPECT_EQ(sourceValue(frame), n % 200);
    }
    EXPECT_THROW(pipeline->next(frame), std::runtime_error);
    EXPECT_FALSE(pipeline->next(frame));
    pipeline->flush();
    {
        const std::lock_guard<std::mutex> lock(source->mutex);
        source->position = 298;
    }
    for (long n = 298; n < 300; ++n) {
        ASSERT_TRUE(pipeline->next(frame));
        EXPECT_EQ(frame.index, n);
    }
    EXPECT_FALSE(pipeline->next(frame));
    pipeline->flush();
    {
        const std::lock_guard<std::mutex> lock(source->mutex);
        source->position = 10;
    }
    ASSERT_TRUE(pipeline->next(frame));
    EXPECT_EQ(frame.index, 10);
    pipeline.reset();
    // The dropped frames' pictures were decoded into again: the ring's three and the consumer's.
    EXPECT_LE(source->pictures.size(), 4u);
}
