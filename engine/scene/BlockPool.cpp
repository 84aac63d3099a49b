#include "engine/scene/BlockPool.hpp"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "engine/scene/Poison.hpp"

namespace crumb {
namespace {

// One huge page where the system offers them: fewer address translations for a big scene.
constexpr size_t ChunkBytes = size_t{2} << 20;

}  // namespace

BlockPool::BlockPool(size_t size, size_t alignment, size_t prefix)
    : blockSize((size + alignment - 1) / alignment * alignment), readablePrefix(prefix) {}

BlockPool::~BlockPool() {
    for (void* chunk : chunks) {
        CRUMB_UNPOISON(chunk, ChunkBytes);
        std::free(chunk);
    }
}

void* BlockPool::Allocate() {
    if (freeBlocks.empty()) AddChunk();
    void* block = freeBlocks.back();
    freeBlocks.pop_back();
    CRUMB_UNPOISON(block, blockSize);
    return block;
}

void BlockPool::Free(void* block) {
    // Poisoned, so the sanitizer build still reports a use after destruction.
    CRUMB_POISON(static_cast<char*>(block) + readablePrefix, blockSize - readablePrefix);
    freeBlocks.push_back(block);
}

void BlockPool::AddChunk() {
    void* chunk = std::aligned_alloc(ChunkBytes, ChunkBytes);
    if (!chunk) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(chunk, ChunkBytes, MADV_HUGEPAGE);
#endif
    chunks.push_back(chunk);
    CRUMB_POISON(chunk, ChunkBytes);
    auto* bytes = static_cast<char*>(chunk);
    const size_t count = ChunkBytes / blockSize;
    freeBlocks.reserve(freeBlocks.size() + count);
    for (size_t i = count; i-- > 0;)
        freeBlocks.push_back(bytes + i * blockSize);
}

}  // namespace crumb
