/*
 * Replaces the global operator new and delete of the whole program, so that allocations made
 * through them are counted wherever they happen. Each new ends in Allocate or AllocateAligned,
 * which add to two running totals; the throwing forms turn a null result into std::bad_alloc, the
 * nothrow ones hand it on. Frees leave the totals alone, so a caller takes the difference of two
 * readings.
 */
#include "tests/support/CountingNew.hpp"

#include <cstdlib>
#include <new>

namespace {

size_t allocations = 0;
size_t bytes = 0;

void* Allocate(size_t size) noexcept {
    ++allocations;
    bytes += size;
    // malloc(0) may return null, which would look like a failure, so 0 asks for 1 byte; the total
    // still grows by 0.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(size_t size, std::align_val_t align) noexcept {
    ++allocations;
    bytes += size;
    const size_t alignment = static_cast<size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc wants: 100 bytes at 64 become
    // (100 + 63) / 64 * 64 = 128, counted as 100.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace

namespace crumb::test {

size_t HeapAllocations() {
    return allocations;
}

size_t HeapBytes() {
    return bytes;
}

}  // namespace crumb::test

// Every form that allocates goes through the counters; every form that frees pairs with them,
// or the sanitizer reports a mismatch (the standard library asks for nothrow and aligned forms).
void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) {
    return operator new(size, align);
}
// free takes memory from malloc and aligned_alloc alike, so the same body serves each form below.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
