#pragma once

#include <functional>
#include <ostream>

// The journal of the Records (RecordJournal) at a Record every frame of a 30 fps video, with 1
// and 8 points: the time append takes on the frame path, the whole program's processor time
// per Record (the journal's thread's commits included), the allocations of append in the steady
// state, and what committing a second's Records would stall the frame path if the frame path
// committed them itself. Prints its rows to out, against a frame's 33 ms.
class JournalBench {
public:
    // allocationsOf(work) counts the heap allocations of the whole program while work runs.
    using AllocationsOf = std::function<long(const std::function<void()>&)>;

    explicit JournalBench(AllocationsOf allocationsOf) : allocationsOf(std::move(allocationsOf)) {}
    void measure(std::ostream& out, int frames) const;

private:
    void measure(std::ostream& out, int frames, unsigned points) const;

    AllocationsOf allocationsOf;
};
