#pragma once
// Counts the heap allocations of a test executable through replaced global operator new and
// delete. A test that wants the counts adds tests/support/CountingNew.cpp to its own SOURCES
// (it replaces the operators for the whole program, so it is kept out of crumb_test_support).

#include <cstddef>

namespace crumb::test {

// Since the program started: allocations made, and the bytes they asked for.
size_t HeapAllocations();
size_t HeapBytes();

// Runs `cycle` `warmUp` times, then `times` more; the allocations of the latter.
template <class F>
size_t AllocationsOnceWarm(F&& cycle, int warmUp, int times) {
    for (int i = 0; i < warmUp; ++i)
        cycle();
    const size_t before = HeapAllocations();
    for (int i = 0; i < times; ++i)
        cycle();
    return HeapAllocations() - before;
}

}  // namespace crumb::test
