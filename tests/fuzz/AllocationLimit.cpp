// The allocation functions of the in-process project target. A project file can state a string
// or a list of any length, and the library allocates what it states before it reads the items.
// The program reads a project in a checking child whose address space is limited, where such an
// allocation fails with std::bad_alloc and the file is refused as damaged. The sanitizer's own
// operator new ends the process on a failed allocation instead, so here every allocation above
// largest throws std::bad_alloc, as it would in the child. Every form of new and delete is
// replaced, so that memory from this new is never given to the sanitizer's delete: the sanitizer
// still checks every access and every free through malloc and free, but not whether the form of
// delete matches the form of new (the sanitizer build of the tests does).
// While an AllocationLimit scope lasts, the bound is lower (AllocationLimit.h).

#include "AllocationLimit.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Far above what the three small frames of the rehearsal and a project's items need.
constexpr std::size_t largest = std::size_t{256} << 20;

// The bound in force: largest, or that of the innermost AllocationLimit scope.
std::size_t bound = largest;

void* allocate(std::size_t size, std::size_t alignment = 0) noexcept {
    if (size > bound)
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* memory = nullptr;
    return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* memory = allocate(size, alignment);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

AllocationLimit::AllocationLimit(std::size_t limit) : previous(bound) {
    bound = limit < bound ? limit : bound;
}

AllocationLimit::~AllocationLimit() {
    bound = previous;
}

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
