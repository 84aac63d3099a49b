/*
 * Replaces the program's global operator new and delete so that heap allocations can be counted.
 * The replaced forms of new end in one helper, which adds to a shared counter before it asks the C
 * library for memory; the forms of delete only free. Callers read the running total before and
 * after a piece of work and subtract.
 */
#include "bench/support/AllocationCounter.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

uint64_t allocations = 0;  // benchmarks run on one thread

void* Allocate(std::size_t size, std::size_t alignment) {
    ++allocations;
    // operator new must return a non-null pointer even for zero bytes, which malloc does not
    // promise.
    if (size == 0) size = 1;
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at 64
    // become 128.
    void* block =
        alignment > alignof(std::max_align_t)
            ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
            : std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

namespace crumb::bench {

uint64_t Allocations() {
    return allocations;
}

}  // namespace crumb::bench

void* operator new(std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    // Forwards to the single-object form, so the allocation is counted once.
    return operator new(size, tag);
}
void operator delete(void* block) noexcept {
    // free takes blocks from both malloc and aligned_alloc, and ignores null.
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
