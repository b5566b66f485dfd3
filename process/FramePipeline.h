#pragma once

#include "imaging/Image.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Decodes and prepares the frames ahead of the one at hand, on one worker thread: while the
// consumer works on frame k, the worker takes frame k + 1 from the source and prepares it. The
// frames wait in a ring of a few slots whose pictures are used again and again: the consumer
// hands its last frame's picture back with every next(), and the source decodes a later frame
// into it, so that a run of frames of one size allocates no picture per frame.
//
// The frames come out in the source's order. An error of the source or of the preparation
// reaches the consumer at that frame's place, once every frame before it came out, as a chain
// that decodes and prepares each frame in turn would meet it; the worker then stops. While the
// pipeline lives the source and the preparation are called on the worker alone, except after
// flush() and until the next next(), when the worker is parked and calls neither.
//
// Closing (the destructor) never waits on a full ring or for a frame the consumer does not
// take: the worker is told to stop and joined, the frames in flight are let go. A source that
// may wait for long is given an interrupt, which closing calls to end that wait.
class FramePipeline {
public:
    // A frame of the source with what the source tells of it.
    struct Frame {
        Image image;
        // The source's number of the frame.
        long index = -1;
        // What the source has to tell with this frame (a gap before it, say); empty for most.
        std::string notice;
    };
    // Fills the frame with the next one, its pixels decoded into those the frame holds where
    // it can; leaves the image empty at the end of the source.
    using Source = std::function<void(Frame& frame)>;
    // Prepares a frame in place.
    using Prepare = std::function<void(Image& image)>;
    // Called from the closing thread to end a wait of the source; what the source then gives
    // is dropped.
    using Interrupt = std::function<void()>;

    static constexpr std::size_t defaultDepth = 2;

    // Starts the worker, which begins with the source's next frame. depth is the most frames
    // prepared ahead (at least 1).
    FramePipeline(Source source, Prepare prepare, Interrupt interrupt = Interrupt(),
                  std::size_t depth = defaultDepth);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Waits for the next prepared frame and swaps it into frame, whose old picture the
    // pipeline keeps for a later frame. False, frame untouched, at the end of the source. The
    // error of the source or of the preparation of the frame at that place is thrown here
    // (isSourceError tells which); after it next() gives false until a flush().
    bool next(Frame& frame);
    // Whether the error next() threw last came from the source; false for the preparation's.
    bool isSourceError() const { return sourceError; }
    // Drops the frames in flight, keeping their pictures for later frames, and parks the worker
    // once the call it is in returns: the caller may then seek the source or change the
    // preparation, and the next next() takes the frames that follow from there.
    void flush();

private:
    enum class Kind { frame, end, error };
    struct Slot {
        Frame frame;
        Kind kind = Kind::frame;
        std::exception_ptr error;
        bool fromSource = false;
    };

    void work();

    Source source;
    Prepare prepare;
    Interrupt interrupt;
    std::vector<Slot> slots;
    std::mutex mutex;
    // Wakes the worker (a free slot, a flush's end, closing) and the consumer (a slot filled,
    // the worker idle).
    std::condition_variable toWorker;
    std::condition_variable toConsumer;
    // The slots filled, in order from first.
    std::size_t first = 0;
    std::size_t filled = 0;
    // The worker has given the end or an error: it fills no more until a flush.
    bool finished = false;
    bool parked = false;
    bool closing = false;
    // The worker is in the source or the preparation.
    bool busy = false;
    // Counts the flushes, so that a frame taken before one is dropped.
    unsigned long generation = 0;
    bool sourceError = false;
    std::thread worker;
};
