#include "process/FramePipeline.h"

#include <algorithm>
#include <utility>

FramePipeline::FramePipeline(Source source, Prepare prepare, Interrupt interrupt, std::size_t depth)
    : source(std::move(source)), prepare(std::move(prepare)), interrupt(std::move(interrupt)),
      slots(std::max<std::size_t>(depth, 1)) {
    worker = std::thread([this] { work(); });
}

FramePipeline::~FramePipeline() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    toWorker.notify_all();
    // The worker may be in the source, waiting for a frame that does not come.
    if (interrupt)
        interrupt();
    worker.join();
}

bool FramePipeline::next(Frame& frame) {
    std::unique_lock<std::mutex> lock(mutex);
    if (parked) {
        parked = false;
        toWorker.notify_all();
    }
    // The end and an error stay in their slot: the worker fills no more after them.
    toConsumer.wait(lock, [this] { return filled > 0; });
    Slot& slot = slots[first];
    if (slot.kind == Kind::end)
        return false;
    if (slot.kind == Kind::error) {
        // The error is thrown once; the pipeline has ended.
        slot.kind = Kind::end;
        sourceError = slot.fromSource;
        std::rethrow_exception(std::exchange(slot.error, nullptr));
    }
    frame.image.swap(slot.frame.image);
    std::swap(frame.index, slot.frame.index);
    frame.notice.swap(slot.frame.notice);
    slot.frame.notice.clear();
    first = (first + 1) % slots.size();
    --filled;
    lock.unlock();
    toWorker.notify_all();
    return true;
}

void FramePipeline::flush() {
    std::unique_lock<std::mutex> lock(mutex);
    parked = true;
    ++generation;
    // What the worker takes now belongs to the frames before the flush.
    toConsumer.wait(lock, [this] { return !busy; });
    for (Slot& slot : slots) {
        slot.kind = Kind::frame;
        slot.error = nullptr;
    }
    first = 0;
    filled = 0;
    finished = false;
}

void FramePipeline::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        toWorker.wait(
            lock, [this] { return closing || (!parked && !finished && filled < slots.size()); });
        if (closing)
            return;
        const unsigned long taken = generation;
        // The consumer touches only the filled slots, and a flush waits while the worker is
        // busy: this slot is the worker's alone until it is counted as filled.
        Slot& slot = slots[(first + filled) % slots.size()];
        busy = true;
        lock.unlock();
        slot.kind = Kind::frame;
        slot.fromSource = true;
        try {
            source(slot.frame);
            if (!slot.frame.image.hasData()) {
                slot.kind = Kind::end;
            } else {
                slot.fromSource = false;
                prepare(slot.frame.image);
            }
        } catch (...) {
            slot.kind = Kind::error;
            slot.error = std::current_exception();
        }
        lock.lock();
        busy = false;
        if (closing)
            return;
        if (generation == taken) {
            ++filled;
            finished = slot.kind != Kind::frame;
        } else {
            slot.kind = Kind::frame;
            slot.error = nullptr;
        }
        toConsumer.notify_all();
    }
}
