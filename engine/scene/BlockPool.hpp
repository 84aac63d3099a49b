#pragma once

#include <cstddef>
#include <vector>

namespace crumb {

// Memory for objects of one size, carved from large chunks and handed out in address order.
// Objects made together lie together, so a pass over thousands of them streams through memory
// instead of hopping between blocks the general allocator scattered among others.
class BlockPool {
public:
    BlockPool(size_t blockSize, size_t alignment);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* Allocate();
    void Free(void* block);

private:
    void AddChunk();

    size_t blockSize;
    std::vector<void*> chunks;
    std::vector<void*> freeBlocks;  // the next block to hand out last
};

}  // namespace crumb
