#pragma once
// What stands behind a TweenManager: the pooled tween slots, the list the frame's pass walks and
// the sequences. Only the tween module's own sources include it. The manager keeps the pool in
// place, handles hold a pointer to it, and the pass reads it as its own members.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tween/TweenManager.hpp"

namespace crumb {

// A jump's hops: how high each one goes and how many fit into the tween.
struct JumpHops {
    float Height;
    float Count;
};

// What a look-at or a jump needs besides its end value; the other kinds need nothing.
union TweenShape {
    Vector3 LookUp = {};
    JumpHops Jump;
};

class TweenPool {
public:
    enum class Kind : uint8_t { Move, LocalMove, Scale, LocalJump, LookAt, Float };
    enum class State : uint8_t { Free, Running, Dead };
    static constexpr uint32_t None = UINT32_MAX;
    static constexpr uint32_t ChunkSize = 256;

    // What every frame reads, one cache line per tween. The pass only reads it: a tween's time is
    // the manager's clock less its start, so its line is never written back.
    struct alignas(64) Slot {
        uint32_t Generation = 1;
        State Status = State::Free;
        Kind Type = Kind::Move;
        Ease Curve = Ease::OutQuad;
        bool Captured = false;
        bool InSequence = false;
        Handle Target;
        double StartTime = 0.0;  // the clock when it started; sequences time their members
        float Duration = 0.0f;
        uint32_t Handler = None;       // a float tween's place in the handler store
        Vector3 StartValue, EndValue;  // a float tween keeps its range in x
    };
    static_assert(sizeof(Slot) == 64);
    // One started tween; once the slot's generation moves on, the entry is stale.
    struct Entry {
        // A transform tween's pose, which the pass writes once the pose shows it still belongs
        // to the target. A float tween's owner, or a component owner's pose, only for ordering
        // and fetching ahead.
        void* Key;
        uint32_t Index;
        uint32_t Generation;
    };
    // A tween that got to its end in the pass, with its start number: the pass visits tweens
    // by target address, their completions come in start order.
    struct Ending {
        uint64_t Order;
        uint32_t Index;
        uint32_t Generation;
        const void* Key;  // as in Entry, for fetching it ahead
    };
    // What only some kinds, sequences and completions read.
    struct ColdSlot {
        TweenShape Shape;
        Quaternion StartRotation, EndRotation;
        uint32_t Sequence = None;
        uint32_t NextInSequence = None;
        float SequenceStart = 0.0f;
        uint64_t StartOrder = 0;
        Delegate<void()> OnComplete;
    };
    struct Chunk {
        Slot Hot[ChunkSize];
        ColdSlot Cold[ChunkSize];
        // Float tweens' handlers, apart from the slots: handed out on their own, those of many
        // float tweens lie together, where the pass calls them in memory order.
        Delegate<void(float)> Handlers[ChunkSize];
    };

    struct SequenceSlot {
        uint32_t Generation = 1;
        State Status = State::Free;
        float Elapsed = 0.0f;
        float Duration = 0.0f;
        float LastStart = 0.0f;
        uint32_t First = None;
        uint32_t Last = None;
        Delegate<void()> OnComplete;
    };

    void SetCapacity(size_t tweens, size_t sequenceCount);
    size_t TweenCapacity() const { return chunks.size() * ChunkSize; }
    size_t SequenceCapacity() const { return sequences.capacity(); }
    size_t ActiveTweens() const { return running; }

    // A transform tween's key is its target's pose; a float tween's is its owner, or a
    // component owner's pose (see Entry).
    TweenHandle Start(Kind kind, const Object& target, void* key, Vector3 endValue, float duration,
                      TweenShape shape = {});
    TweenHandle StartFloat(const Object& owner, void* key, float startValue, float endValue,
                           float duration, Delegate<void(float)> onUpdate);
    TweenSequence NewSequence();

    Slot* Find(uint32_t index, uint32_t generation);
    SequenceSlot* FindSequence(uint32_t index, uint32_t generation);
    ColdSlot& Cold(uint32_t index) { return chunks[index / ChunkSize]->Cold[index % ChunkSize]; }

    // Ends a running tween with `complete` as CompleteAndNotify, otherwise as
    // StopWithoutCompleting, which is what the handles' Kill promises.
    void Kill(uint32_t index, bool complete);
    int KillTweens(const Object& target, bool complete);
    void KillAll();

    void AddToSequence(TweenSequence sequence, TweenHandle tween, bool join);
    // Ends a running sequence and each of its members, with `complete` as CompleteAndNotify
    // and then the sequence's own completion.
    void KillSequence(uint32_t index, bool complete);

    void Update(float deltaTime);

private:
    Slot& Hot(uint32_t index) { return chunks[index / ChunkSize]->Hot[index % ChunkSize]; }
    Delegate<void(float)>& Handler(uint32_t handler) {
        return chunks[handler / ChunkSize]->Handlers[handler % ChunkSize];
    }
    static bool IsRunning(const Slot& slot, uint32_t generation) {
        return slot.Generation == generation && slot.Status == State::Running;
    }
    bool IsRunning(Entry entry) { return IsRunning(Hot(entry.Index), entry.Generation); }
    float Elapsed(const Slot& slot) const { return static_cast<float>(clock - slot.StartTime); }
    // Game times are sums of float frame times; a tween due within this much of its end is
    // done, so a 0.3 s tween takes three 0.1 s frames and not a fourth for a rounding step.
    static constexpr float TimeTolerance = 1e-5f;
    bool EndsNow(const Slot& slot) const { return Elapsed(slot) + TimeTolerance >= slot.Duration; }
    void AddChunk();
    void Capture(uint32_t index, const Transform& target);

    void FetchAhead(size_t position);
    // Steps every tween of the list; returns how many of its entries are stale, or drops them
    // all with `compact`.
    size_t Pass(bool compact);
    void SortActive();
    // Moves one tween of the pass on; one that gets to its end takes its end value now and
    // waits in `ending` for its completion.
    void Step(Entry entry, Slot& slot);
    bool TargetAlive(Entry entry, const Slot& slot);
    void CompleteEnding();
    void FetchCompletionAhead(size_t position);

    // Advances a sequence's member to `elapsed`; completes it when it gets to its duration.
    void AdvanceMember(uint32_t index, float elapsed);
    // Sets the target to the value at `progress`.
    void Apply(uint32_t index, Slot& slot, Object& target, float progress);
    void ApplyFloat(uint32_t index, Slot& slot, float progress);
    void ApplyPose(uint32_t index, Slot& slot, TransformPose& pose, float progress);

    // How a tween ends, each named by what it leaves behind. The first two do nothing to a tween
    // that is not running, and free its slot as FreeSlotThenNotify does.
    // A target that still exists holds the end value, and then the completion runs; a tween
    // whose target is gone just stops.
    void CompleteAndNotify(uint32_t index);
    // The target keeps the value it has now; nothing is called.
    void StopWithoutCompleting(uint32_t index);
    // The tween is no longer running and its handles are inactive, but its slot, with its
    // completion, stays taken. Comes before any callback, so one that kills it again does nothing.
    void Deactivate(Slot& slot);
    // For a deactivated tween whose target holds what it should: hands the slot back to the pool,
    // unless a sequence still links it or it is the float tween whose handler is running (they
    // free it themselves once done), then runs the completion with `notify`.
    void FreeSlotThenNotify(uint32_t index, bool notify);
    // The slot, emptied of its handler and callbacks, is free for the next tween.
    void ReturnToPool(uint32_t index);

    void AdvanceSequences(float deltaTime);
    void AdvanceSequence(uint32_t index, float deltaTime);
    void CompactSequences();

    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> freeHandlers;
    // The first `sortedCount` entries are in target order, the rest, started since, in start
    // order; per target, the pass thus still visits tweens in start order. A slot is free for
    // reuse as soon as its tween ends; its stale entry stays until a compacting pass drops it,
    // which comes once an eighth of the list is stale, so the list is reserved at three times the
    // pool.
    std::vector<Entry> active;
    std::vector<Entry> sortScratch;
    size_t sortedCount = 0;
    bool compactNext = false;
    uint64_t nextOrder = 0;
    double clock = 0.0;  // the sum of every update's delta time
    // Tweens that got to their end in this pass, waiting to complete in start order.
    std::vector<Ending> ending;
    bool updating = false;
    uint32_t updatingSlot = None;  // the float tween whose handler is running
    size_t running = 0;
    std::vector<SequenceSlot> sequences;
    std::vector<uint32_t> freeSequences;
    std::vector<uint32_t> activeSequences;
};

}  // namespace crumb
