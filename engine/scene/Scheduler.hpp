#pragma once
// Delayed and repeating calls of components' named methods, and their timed sequences.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Delegate.hpp"
#include "engine/scene/Sequence.hpp"
#include "engine/scene/SmallBlocks.hpp"
#include "engine/time/Time.hpp"

namespace crumb {

class Scheduler {
public:
    // Room for the calls a busy scene has waiting, so that the list does not grow in play.
    explicit Scheduler(const Time& time);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // A repeating call whose interval is shorter than a frame runs once per elapsed interval
    // within the frame, at most this many times, so its rate in game time is kept.
    static constexpr int MaxCatchUpCalls = 1000;

    void Invoke(Handle owner, std::string_view name, Delegate<void()> method, float delay);
    void InvokeRepeating(Handle owner, std::string_view name, Delegate<void()> method,
                         float firstDelay, float interval);
    void Cancel(Handle owner, std::string_view name);
    void CancelAll(Handle owner);
    bool IsInvoking(Handle owner, std::string_view name) const;
    size_t PendingInvokes() const { return liveInvocations; }
    // Runs every call due by the frame's clock, earliest first.
    void RunDueInvokes();

    void StartSequence(Handle owner, Sequence sequence);
    void StopSequences(Handle owner);
    size_t RunningSequences() const { return sequences.size(); }
    // Resumes each sequence whose wait is over; drops those whose owner is gone.
    void ResumeSequences();

    float Now() const { return time.Now(); }
    uint64_t Frame() const { return time.FrameCount(); }

private:
    struct Invocation {
        Handle Owner;
        PooledString Name;
        Delegate<void()> Method;
        float Interval;  // negative for a one-shot call
        bool Cancelled = false;
        uint64_t Frame = UINT64_MAX;
        int CallsThisFrame = 0;
    };
    struct Running {
        Handle Owner;
        Sequence::Handle Coroutine;
    };

    // What the heap orders: small, so that its sifting moves little. The call waits in its slot.
    struct Due {
        float At;
        uint32_t Slot;  // beside the time, so that a key takes 16 bytes
        uint64_t Order;
    };
    // Slots come in chunks that never move, so a call runs where it waits and a repeating one
    // stays put between its runs, however many calls it queues meanwhile.
    static constexpr uint32_t ChunkSlots = 64;
    struct Chunk : FromSmallBlocks {
        Invocation Slots[ChunkSlots];
    };

    uint32_t Store(Invocation invocation);
    void Free(uint32_t slot);
    void Queue(float dueAt, uint64_t order, uint32_t slot);
    Due Pop();
    Invocation& Slot(uint32_t slot) { return chunks[slot / ChunkSlots]->Slots[slot % ChunkSlots]; }
    const Invocation& Slot(uint32_t slot) const {
        return chunks[slot / ChunkSlots]->Slots[slot % ChunkSlots];
    }
    // Runs a call that has come due, unless cancelled or its owner is gone; true when it
    // repeats and is still wanted. Its slot stays taken meanwhile, so calls it queues go
    // elsewhere.
    bool Run(Invocation& invocation, uint64_t frame);
    // Runs one call; true when it repeats and is still wanted.
    bool Call(const Invocation& invocation);
    void Resume(Sequence::Handle coroutine);

    const Time& time;
    PooledVector<Due> heap;  // min-heap by (At, Order)
    PooledVector<std::unique_ptr<Chunk>> chunks;
    uint32_t slotsMade = 0;
    PooledVector<uint32_t> freeSlots;
    uint64_t nextOrder = 0;
    size_t liveInvocations = 0;
    // The call that is running now, so that it can cancel or query itself.
    const Invocation* current = nullptr;
    bool currentCancelled = false;
    PooledVector<Running> sequences;
};

}  // namespace crumb
