#pragma once
// Memory for the small things a scene makes and unmakes as it plays: components, the lists of an
// object, the working lists of a template being built, physics records. Blocks come in sizes of
// 16-byte steps up to Largest, then in powers of two up to LargestKept; a freed block waits on
// the list of its size for the next request of that size, so building a copy of a template again
// takes what the last copy left instead of asking the heap. The lists only grow (their memory
// stays with the process); a request larger than LargestKept goes to the heap each time. Main
// thread only, like the scene.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace crumb {

class SmallBlocks {
public:
    static constexpr size_t Step = 16;
    static constexpr size_t Largest = 1024;
    static constexpr size_t LargestKept = size_t{1} << 20;

    // A block of at least `size` bytes, aligned to Step; Free takes the same size back.
    static void* Allocate(size_t size);
    static void Free(void* block, size_t size) noexcept;
    // Blocks handed out and not given back, of every size: a check that memory goes this way.
    static size_t BlocksInUse();
    // Grows ahead of need, at a moment outside play (the end of start-up): every size that has
    // been asked for, and the size twice as large (where a list that doubles goes next), gets
    // free blocks: some at least, and `percent` of its blocks in use; each larger size keeps a
    // spare and `percent` of its blocks, and the size above it a spare for each of its blocks
    // in use (lists of one size that double together). So play reaching a little past the
    // start's high-water marks takes no new memory.
    // Blocks set aside by Reserve since the last GrowAhead are not counted in these margins.
    static void GrowAhead(size_t percent = 100);
    // `count` free blocks of `size` set aside for what play is known to make (the bodies of
    // pooled objects not handed out yet, say), at the same moment as GrowAhead, which follows:
    // reserves of one size add up (a body's blocks and a shape's may be of one size), and
    // GrowAhead's margins come on top of them.
    static void Reserve(size_t size, size_t count);
};

// A base that gives a class's instances memory from SmallBlocks (over-aligned ones from the
// heap), for things made and unmade with the objects of a scene.
struct FromSmallBlocks {
    static void* operator new(size_t size) { return SmallBlocks::Allocate(size); }
    static void operator delete(void* block, size_t size) { SmallBlocks::Free(block, size); }
    static void* operator new(size_t size, std::align_val_t alignment) {
        return ::operator new(size, alignment);
    }
    static void operator delete(void* block, size_t, std::align_val_t alignment) {
        ::operator delete(block, alignment);  // the unsized form: clang leaves sized ones out
    }
};

// A standard allocator over SmallBlocks, for the containers of scene objects.
template <class T>
struct SmallBlockAllocator {
    static_assert(alignof(T) <= SmallBlocks::Step);
    using value_type = T;

    SmallBlockAllocator() = default;
    template <class U>
    SmallBlockAllocator(const SmallBlockAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(SmallBlocks::Allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t count) noexcept {
        SmallBlocks::Free(block, count * sizeof(T));
    }

    template <class U>
    bool operator==(const SmallBlockAllocator<U>&) const {
        return true;
    }
};

template <class T>
using PooledVector = std::vector<T, SmallBlockAllocator<T>>;
using PooledString = std::basic_string<char, std::char_traits<char>, SmallBlockAllocator<char>>;

}  // namespace crumb
