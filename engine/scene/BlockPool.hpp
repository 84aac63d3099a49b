#pragma once

#include <cstddef>
#include <vector>

namespace crumb {

// Memory for objects of one size, carved from large chunks and handed out in address order.
// Objects made together lie together, so a pass over thousands of them streams through memory
// instead of hopping between blocks the general allocator scattered among others.
class BlockPool {
public:
    // The first `readablePrefix` bytes of a freed block stay readable, for a field that tells
    // holders of stale pointers the block is no longer theirs; the sanitizer build reports a
    // read of the rest.
    BlockPool(size_t blockSize, size_t alignment, size_t readablePrefix = 0);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* Allocate();
    void Free(void* block);

private:
    void AddChunk();

    size_t blockSize;
    size_t readablePrefix;
    std::vector<void*> chunks;
    std::vector<void*> freeBlocks;  // the next block to hand out last
};

}  // namespace crumb
