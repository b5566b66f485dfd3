#pragma once

// A scope in which the in-process project target's operator new refuses, with std::bad_alloc,
// every single allocation above a lower bound than its usual 256 MB (AllocationLimit.cpp). The
// program's checking child refuses the same file when such an allocation fails there, or when
// the read runs out of input to fill it.

#include <cstddef>

class AllocationLimit {
public:
    // Bounds the allocations to limit bytes (or the bound already in force, if lower) until the
    // scope ends.
    explicit AllocationLimit(std::size_t limit);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t previous;
};
