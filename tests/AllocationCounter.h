#pragma once

// Counts heap allocations of the whole test program, the imaging library's own buffers
// included: malloc, calloc, realloc, posix_memalign, aligned_alloc and memalign are replaced in
// the executable (operator new goes through malloc). Include this header in exactly one source
// of a test program; such test files have "Alloc" in their name, so that the sanitizer build,
// which owns malloc itself, leaves them out.

#include <atomic>
#include <cerrno>
#include <cstddef>
// The C library declares the functions replaced below (as noexcept); its declarations must come
// first, so that whatever the including source includes later agrees with the definitions here.
#include <cstdlib>
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace allocation_counter {
inline std::atomic<long> allocations{0};
inline std::atomic<bool> counting{false};
inline void note() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace allocation_counter

extern "C" {
void* malloc(std::size_t size) noexcept {
    allocation_counter::note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    allocation_counter::note();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
    allocation_counter::note();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    allocation_counter::note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    allocation_counter::note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    allocation_counter::note();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() : start(allocation_counter::allocations.load()) {
        allocation_counter::counting = true;
    }
    ~AllocationCount() { allocation_counter::counting = false; }
    long value() const { return allocation_counter::allocations.load() - start; }

private:
    long start;
};
