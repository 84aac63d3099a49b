#include "engine/scene/SmallBlocks.hpp"

#include <array>
#include <bit>
#include <new>

#include "engine/scene/Poison.hpp"

namespace crumb {
namespace {

constexpr size_t ChunkBytes = 16 * 1024;
constexpr size_t Sizes = SmallBlocks::Largest / SmallBlocks::Step;
// Larger blocks, each made on its own: 2 KiB, 4 KiB, ... LargestKept.
constexpr size_t LargeSizes = std::bit_width(SmallBlocks::LargestKept / SmallBlocks::Largest) - 1;

// A freed block holds the next freed block of its size.
struct FreeBlock {
    FreeBlock* Next;
};

// Each chunk starts with the chunk made before it, so that every chunk stays reachable (the leak
// checker then reports none) without a list that would itself need the heap.
struct Chunk {
    Chunk* Previous;
};
constexpr size_t ChunkHeader =
    (sizeof(Chunk) + SmallBlocks::Step - 1) / SmallBlocks::Step * SmallBlocks::Step;

struct State {
    std::array<FreeBlock*, Sizes> Free{};
    std::array<FreeBlock*, LargeSizes> FreeLarge{};
    Chunk* LastChunk = nullptr;
    size_t InUse = 0;
};

State& Blocks() {
    static State* state = new State();  // outlives every static that frees a block
    return *state;
}

size_t SizeIndex(size_t size) {
    return (size == 0 ? 0 : (size - 1) / SmallBlocks::Step);
}

// Carves a new chunk into blocks of one size. The chunk comes from operator new, so a counter of
// heap allocations sees the lists grow.
void AddChunk(State& state, size_t index) {
    const size_t blockSize = (index + 1) * SmallBlocks::Step;
    auto* chunk = static_cast<Chunk*>(::operator new(ChunkBytes));
    chunk->Previous = state.LastChunk;
    state.LastChunk = chunk;
    auto* bytes = reinterpret_cast<char*>(chunk) + ChunkHeader;
    const size_t count = (ChunkBytes - ChunkHeader) / blockSize;
    for (size_t i = count; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(bytes + i * blockSize);
        block->Next = state.Free[index];
        state.Free[index] = block;
        CRUMB_POISON(block, blockSize);
    }
}

// Of the larger sizes: the power of two above Largest that holds `size`.
size_t LargeIndex(size_t size) {
    return std::bit_width((size - 1) / SmallBlocks::Largest) - 1;
}

size_t LargeBytes(size_t index) {
    return SmallBlocks::Largest << (index + 1);
}

void* AllocateLarge(State& state, size_t size) {
    const size_t index = LargeIndex(size);
    FreeBlock* block = state.FreeLarge[index];
    if (!block) return ::operator new(LargeBytes(index));
    CRUMB_UNPOISON(block, LargeBytes(index));
    state.FreeLarge[index] = block->Next;
    return block;
}

// Kept for the next request of their size. The link to the next one stays readable: the leak
// checker does not look into poisoned memory, and the list is what keeps these blocks reachable.
void FreeLarge(State& state, void* block, size_t size) {
    const size_t index = LargeIndex(size);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->Next = state.FreeLarge[index];
    state.FreeLarge[index] = freed;
    CRUMB_POISON(static_cast<char*>(block) + SmallBlocks::Step,
                 LargeBytes(index) - SmallBlocks::Step);
}

}  // namespace

void* SmallBlocks::Allocate(size_t size) {
    State& state = Blocks();
    ++state.InUse;
    if (size > LargestKept) return ::operator new(size);
    if (size > Largest) return AllocateLarge(state, size);
    const size_t index = SizeIndex(size);
    if (!state.Free[index]) AddChunk(state, index);
    FreeBlock* block = state.Free[index];
    CRUMB_UNPOISON(block, (index + 1) * Step);
    state.Free[index] = block->Next;
    return block;
}

void SmallBlocks::Free(void* block, size_t size) noexcept {
    if (!block) return;
    State& state = Blocks();
    --state.InUse;
    if (size > LargestKept) {
        ::operator delete(block, size);
        return;
    }
    if (size > Largest) {
        FreeLarge(state, block, size);
        return;
    }
    const size_t index = SizeIndex(size);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->Next = state.Free[index];
    state.Free[index] = freed;
    // Poisoned, so the sanitizer build still reports a use after destruction.
    CRUMB_POISON(block, (index + 1) * Step);
}

size_t SmallBlocks::BlocksInUse() {
    return Blocks().InUse;
}

}  // namespace crumb
