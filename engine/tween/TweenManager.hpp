#pragma once
// Tweens: a transform's position, rotation or scale, or any float, eased from its value at the
// start towards a target over a duration. The scene's TweenManager advances them once a frame,
// at the frame's tween phase, by the frame's delta time.
//
// - A tween starts from its target's value at the moment it is created, and first moves in the
//   next tween phase; at completion its target holds exactly the end value.
// - A tween whose target (the transform, or a float tween's owner) is destroyed is dropped
//   without completing. A tween of an inactive object keeps running: hidden panels are
//   animated while they are hidden.
// - Tweens that end in the same frame complete in the order they were started, once all of them
//   hold their end values. A completion may start or kill tweens, also of the same target (a
//   killed one that ended in that frame keeps its end value but does not complete); tweens it
//   starts begin with the next frame.
// - Slots are pooled: steady play allocates nothing per tween.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/Ease.hpp"

namespace crumb {

class TweenManager;

// A weak handle to one tween. Once the tween has completed or been killed the handle is
// inactive and does nothing, even after the manager has reused the tween's slot.
class TweenHandle {
public:
    TweenHandle() = default;

    TweenHandle& SetEase(Ease ease);
    // Called once, when the tween reaches its end; not if it is killed or its owner is gone.
    TweenHandle& OnComplete(Delegate<void()> callback);
    // Stops the tween; with `complete`, its target jumps to the end value and the completion runs.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    friend class TweenManager;
    friend class TweenSequence;
    TweenHandle(TweenManager* manager, uint32_t index, uint32_t generation)
        : manager(manager), index(index), generation(generation) {}

    TweenManager* manager = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
};

// A timeline of tweens: appended ones run one after the other, joined ones together with the
// last appended one. It starts with the next frame; each member starts from its target's value
// at the moment its turn comes.
class TweenSequence {
public:
    TweenSequence() = default;

    // Tweens that are inactive or already in a sequence are ignored.
    TweenSequence& Append(TweenHandle tween);
    TweenSequence& Join(TweenHandle tween);
    TweenSequence& AppendInterval(float seconds);
    TweenSequence& OnComplete(Delegate<void()> callback);
    // Kills its tweens too; with `complete`, each of them completes, then the sequence.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    friend class TweenManager;
    TweenSequence(TweenManager* manager, uint32_t index, uint32_t generation)
        : manager(manager), index(index), generation(generation) {}

    TweenManager* manager = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
};

class TweenManager : public SceneService {
public:
    static constexpr size_t DefaultTweenCapacity = 200;
    static constexpr size_t DefaultSequenceCapacity = 50;

    explicit TweenManager(Scene& scene);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Preallocates room for this many tweens and sequences alive at once. More may exist; the
    // pool then grows.
    void SetCapacity(size_t tweens, size_t sequences);
    size_t TweenCapacity() const { return chunks.size() * ChunkSize; }
    size_t SequenceCapacity() const { return sequences.capacity(); }
    size_t ActiveTweens() const { return running; }

    TweenHandle Move(Transform& target, Vector3 position, float duration);
    TweenHandle LocalMove(Transform& target, Vector3 localPosition, float duration);
    TweenHandle Scale(Transform& target, Vector3 localScale, float duration);
    // A linear move to `localEnd` with `jumps` parabolic hops of height `power` in local y on top.
    TweenHandle LocalJump(Transform& target, Vector3 localEnd, float power, int jumps,
                          float duration);
    // Turns the rotation until forward points at `point` (seen from where the target is now).
    TweenHandle LookAt(Transform& target, Vector3 point, float duration,
                       Vector3 up = Vector3::Up());
    // Hands each frame's value to `onUpdate`; ends with `owner`.
    TweenHandle Float(const Object& owner, float from, float to, float duration,
                      Delegate<void(float)> onUpdate);
    // The same for a component, whose handler most likely writes its object: the pass visits
    // the tween with its object's transform tweens.
    TweenHandle Float(Component& owner, float from, float to, float duration,
                      Delegate<void(float)> onUpdate);
    TweenSequence NewSequence();

    // Kills every tween of `target` (a transform, or a float tween's owner) that exists now;
    // with `complete`, each jumps to its end and completes. Returns how many were killed.
    int KillTweens(const Object& target, bool complete = false);
    void KillAll();

    // One tween phase; the scene's frame calls it with the frame's delta time.
    void Update(float deltaTime);

private:
    friend class TweenHandle;
    friend class TweenSequence;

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
        uint32_t Handler = None;  // a float tween's place in the handler store
        Vector3 From, To;         // a float tween keeps its range in x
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
    struct SlotExtra {
        Vector3 Extra;  // a look-at's up; a jump's power and count in x and y
        Quaternion FromRotation, ToRotation;
        uint32_t Sequence = None;
        uint32_t NextInSequence = None;
        float SequenceStart = 0.0f;
        uint64_t StartOrder = 0;
        Delegate<void()> OnComplete;
    };
    struct Chunk {
        Slot Hot[ChunkSize];
        SlotExtra Cold[ChunkSize];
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

    Slot& Hot(uint32_t index) { return chunks[index / ChunkSize]->Hot[index % ChunkSize]; }
    SlotExtra& Cold(uint32_t index) { return chunks[index / ChunkSize]->Cold[index % ChunkSize]; }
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
    Slot* Find(uint32_t index, uint32_t generation);
    SequenceSlot* FindSequence(uint32_t index, uint32_t generation);
    void AddChunk();

    TweenHandle Start(Kind kind, const Object& target, void* key, Vector3 to, float duration,
                      Vector3 extra = {});
    TweenHandle StartFloat(const Object& owner, void* key, float from, float to, float duration,
                           Delegate<void(float)> onUpdate);
    void Capture(uint32_t index, const Transform& target);
    // Advances one tween to `elapsed`; completes it when it gets to its duration.
    void Advance(uint32_t index, float elapsed);
    // Sets the target to the value at `progress`.
    void Apply(uint32_t index, Slot& slot, Object& target, float progress);
    void ApplyFloat(uint32_t index, Slot& slot, float progress);
    void ApplyPose(uint32_t index, Slot& slot, TransformPose& pose, float progress);
    // Stops a running tween; with `complete`, at its end value and with its completion called.
    void Finish(uint32_t index, bool complete);
    // Finish without setting the end value, which the caller has set or does not want.
    void End(uint32_t index, Object* target);
    void MarkDead(Slot& slot);
    void Release(uint32_t index);
    void CompactSequences();

    void AddToSequence(TweenSequence sequence, TweenHandle tween, bool join);
    void AdvanceSequence(uint32_t index, float deltaTime);
    void FinishSequence(uint32_t index, bool complete);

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

// Shorthands that find the target's scene's TweenManager.
namespace Tween {
TweenHandle Move(Transform& target, Vector3 position, float duration);
TweenHandle LocalMove(Transform& target, Vector3 localPosition, float duration);
TweenHandle Scale(Transform& target, Vector3 localScale, float duration);
TweenHandle LocalJump(Transform& target, Vector3 localEnd, float power, int jumps, float duration);
TweenHandle LookAt(Transform& target, Vector3 point, float duration, Vector3 up = Vector3::Up());
TweenHandle Float(Component& owner, float from, float to, float duration,
                  Delegate<void(float)> onUpdate);
TweenSequence NewSequence(Scene& scene);
int KillTweens(Transform& target, bool complete = false);
int KillTweens(Component& owner, bool complete = false);
}  // namespace Tween

}  // namespace crumb
