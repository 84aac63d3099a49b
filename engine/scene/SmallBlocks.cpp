#include "engine/scene/SmallBlocks.hpp"

#include <algorithm>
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
    // Per size, for GrowAhead: blocks handed out and blocks waiting.
    std::array<size_t, Sizes> InUseOf{};
    std::array<size_t, Sizes> FreeOf{};
    std::array<size_t, LargeSizes> LargeInUseOf{};
    std::array<size_t, LargeSizes> LargeFreeOf{};
    // Set aside by Reserve until the next GrowAhead.
    std::array<size_t, Sizes> ReservedOf{};
    std::array<size_t, LargeSizes> LargeReservedOf{};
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
    state.FreeOf[index] += count;
}

// Of the larger sizes: the power of two above Largest that holds `size`.
size_t LargeIndex(size_t size) {
    return std::bit_width((size - 1) / SmallBlocks::Largest) - 1;
}

size_t LargeBytes(size_t index) {
    return SmallBlocks::Largest << (index + 1);
}

// Kept for the next request of their size. The link to the next one stays readable: the leak
// checker does not look into poisoned memory, and the list is what keeps these blocks reachable.
void KeepLarge(State& state, void* block, size_t index) {
    auto* freed = static_cast<FreeBlock*>(block);
    freed->Next = state.FreeLarge[index];
    state.FreeLarge[index] = freed;
    ++state.LargeFreeOf[index];
    CRUMB_POISON(static_cast<char*>(block) + SmallBlocks::Step,
                 LargeBytes(index) - SmallBlocks::Step);
}

void* AllocateLarge(State& state, size_t size) {
    const size_t index = LargeIndex(size);
    ++state.LargeInUseOf[index];
    FreeBlock* block = state.FreeLarge[index];
    if (!block) return ::operator new(LargeBytes(index));
    CRUMB_UNPOISON(block, LargeBytes(index));
    state.FreeLarge[index] = block->Next;
    --state.LargeFreeOf[index];
    return block;
}

void FreeLarge(State& state, void* block, size_t size) {
    const size_t index = LargeIndex(size);
    --state.LargeInUseOf[index];
    KeepLarge(state, block, index);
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
    ++state.InUseOf[index];
    --state.FreeOf[index];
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
    --state.InUseOf[index];
    ++state.FreeOf[index];
    // Poisoned, so the sanitizer build still reports a use after destruction.
    CRUMB_POISON(block, (index + 1) * Step);
}

size_t SmallBlocks::BlocksInUse() {
    return Blocks().InUse;
}

void SmallBlocks::Reserve(size_t size, size_t count) {
    State& state = Blocks();
    if (size > LargestKept) return;
    if (size > Largest) {
        const size_t index = LargeIndex(size);
        state.LargeReservedOf[index] += count;
        while (state.LargeFreeOf[index] < state.LargeReservedOf[index])
            KeepLarge(state, ::operator new(LargeBytes(index)), index);
        return;
    }
    const size_t index = SizeIndex(size);
    state.ReservedOf[index] += count;
    while (state.FreeOf[index] < state.ReservedOf[index])
        AddChunk(state, index);
}

void SmallBlocks::GrowAhead(size_t percent) {
    State& state = Blocks();
    // A list that outgrows its block asks for twice the size next: that size gets free blocks
    // too, even if nobody has asked for it yet.
    // Past the largest small size, twice a size is a larger block; a spare waits there for each
    // block in use (up to a few dozen: most blocks that large are components, not lists).
    constexpr size_t SparesForSmallLists = 64;
    std::array<bool, Sizes> asked{};
    std::array<size_t, LargeSizes> wanted{};
    for (size_t index = 0; index < Sizes; ++index) {
        if (!state.InUseOf[index] && !state.FreeOf[index]) continue;
        asked[index] = true;
        if (const size_t twice = 2 * index + 1; twice < Sizes) {
            asked[twice] = true;
        } else {
            size_t& spares = wanted[LargeIndex((twice + 1) * Step)];
            spares =
                std::max(spares, std::clamp<size_t>(state.InUseOf[index], 1, SparesForSmallLists));
        }
    }
    for (size_t index = 0; index < Sizes; ++index) {
        if (!asked[index]) continue;  // a size nobody asks for
        // At least two chunks' worth waits too: a size of few blocks at the start (a body's
        // state, say) can double later, when a tree is rebuilt.
        const size_t blocksPerChunk = (ChunkBytes - ChunkHeader) / ((index + 1) * Step);
        const auto spare = [&] {
            return state.FreeOf[index] - std::min(state.FreeOf[index], state.ReservedOf[index]);
        };
        while (spare() < 2 * blocksPerChunk || spare() * 100 < state.InUseOf[index] * percent)
            AddChunk(state, index);
    }
    // A list that outgrows its block asks for the next size up, and several lists of one size
    // (a step's lists of contacts, say) grow together: the next size gets a spare for each block
    // in use, up to the largest kept.
    for (size_t index = 0; index < LargeSizes; ++index) {
        const size_t inUse = state.LargeInUseOf[index];
        if (!inUse && !state.LargeFreeOf[index]) continue;
        wanted[index] = std::max<size_t>({wanted[index], 1, (inUse * percent + 99) / 100});
        if (index + 1 < LargeSizes)
            wanted[index + 1] = std::max<size_t>(wanted[index + 1], std::max<size_t>(inUse, 1));
    }
    for (size_t index = 0; index < LargeSizes; ++index) {
        while (state.LargeFreeOf[index] < state.LargeReservedOf[index] + wanted[index])
            KeepLarge(state, ::operator new(LargeBytes(index)), index);
    }
    state.ReservedOf.fill(0);
    state.LargeReservedOf.fill(0);
}

}  // namespace crumb
