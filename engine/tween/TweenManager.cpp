#include "engine/tween/TweenManager.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/scene/GameObject.hpp"
#include "engine/tween/TweenPool.hpp"

namespace crumb {
namespace {

// Exact at p == 1, so a tween ends on its target value and not a rounding step away from it.
Vector3 Mix(Vector3 start, Vector3 end, float p) {
    return p == 1.0f ? end : Vector3::LerpUnclamped(start, end, p);
}

float Mix(float start, float end, float p) {
    return p == 1.0f ? end : Mathf::LerpUnclamped(start, end, p);
}

Quaternion Mix(Quaternion start, Quaternion end, float p) {
    return p == 1.0f ? end : Quaternion::Slerp(start, end, p);
}

// Height of a hop of height 1 at `x` hops into the jump: a parabola over each whole hop.
float Hop(float x) {
    const float f = x - std::floor(x);
    return 4.0f * f * (1.0f - f);
}

using Kind = TweenPool::Kind;

}  // namespace

TweenManager::TweenManager(Scene& scene) {
    static_assert(sizeof(TweenPool) <= sizeof(poolStorage) && alignof(TweenPool) <= 8,
                  "TweenManager::poolStorage must hold a TweenPool: make it bigger");
    new (poolStorage) TweenPool();
    SetCapacity(DefaultTweenCapacity, DefaultSequenceCapacity);
    scene.AddFrameHook(FramePhase::Tweens, [this, &scene] { Update(scene.GetTime().DeltaTime()); });
}

TweenManager::~TweenManager() {
    Pool().~TweenPool();
}

TweenPool& TweenManager::Pool() {
    return *std::launder(reinterpret_cast<TweenPool*>(poolStorage));
}

const TweenPool& TweenManager::Pool() const {
    return *std::launder(reinterpret_cast<const TweenPool*>(poolStorage));
}

void TweenManager::SetCapacity(size_t tweens, size_t sequences) {
    Pool().SetCapacity(tweens, sequences);
}

size_t TweenManager::TweenCapacity() const {
    return Pool().TweenCapacity();
}

size_t TweenManager::SequenceCapacity() const {
    return Pool().SequenceCapacity();
}

size_t TweenManager::ActiveTweens() const {
    return Pool().ActiveTweens();
}

TweenHandle TweenManager::Move(Transform& target, Vector3 position, float duration) {
    return Pool().Start(Kind::Move, target, &target.Pose(), position, duration);
}

TweenHandle TweenManager::LocalMove(Transform& target, Vector3 localPosition, float duration) {
    return Pool().Start(Kind::LocalMove, target, &target.Pose(), localPosition, duration);
}

TweenHandle TweenManager::Scale(Transform& target, Vector3 localScale, float duration) {
    return Pool().Start(Kind::Scale, target, &target.Pose(), localScale, duration);
}

TweenHandle TweenManager::LocalJump(Transform& target, Vector3 localEnd, float power, int jumps,
                                    float duration) {
    const JumpHops hops{power, static_cast<float>(std::max(jumps, 0))};
    return Pool().Start(Kind::LocalJump, target, &target.Pose(), localEnd, duration,
                        {.Jump = hops});
}

TweenHandle TweenManager::LookAt(Transform& target, Vector3 point, float duration, Vector3 up) {
    return Pool().Start(Kind::LookAt, target, &target.Pose(), point, duration, {.LookUp = up});
}

TweenHandle TweenManager::Float(const Object& owner, float startValue, float endValue,
                                float duration, Delegate<void(float)> onUpdate) {
    // The owner is only compared and fetched ahead, never written through.
    return Pool().StartFloat(owner, const_cast<Object*>(&owner), startValue, endValue, duration,
                             std::move(onUpdate));
}

TweenHandle TweenManager::Float(Component& owner, float startValue, float endValue, float duration,
                                Delegate<void(float)> onUpdate) {
    return Pool().StartFloat(owner, &owner.GetTransform().Pose(), startValue, endValue, duration,
                             std::move(onUpdate));
}

TweenSequence TweenManager::NewSequence() {
    return Pool().NewSequence();
}

int TweenManager::KillTweens(const Object& target, bool complete) {
    return Pool().KillTweens(target, complete);
}

void TweenManager::KillAll() {
    Pool().KillAll();
}

void TweenManager::Update(float deltaTime) {
    Pool().Update(deltaTime);
}

void TweenPool::SetCapacity(size_t tweens, size_t sequenceCount) {
    while (TweenCapacity() < tweens)
        AddChunk();
    sequences.reserve(sequenceCount);
    freeSequences.reserve(sequenceCount);
    activeSequences.reserve(sequenceCount);
}

void TweenPool::AddChunk() {
    const auto base = static_cast<uint32_t>(TweenCapacity());
    chunks.push_back(std::make_unique<Chunk>());
    freeSlots.reserve(TweenCapacity());
    freeHandlers.reserve(TweenCapacity());
    active.reserve(3 * TweenCapacity());
    sortScratch.reserve(3 * TweenCapacity());
    ending.reserve(TweenCapacity());
    for (uint32_t i = ChunkSize; i-- > 0;) {
        freeSlots.push_back(base + i);
        freeHandlers.push_back(base + i);
    }
}

TweenPool::Slot* TweenPool::Find(uint32_t index, uint32_t generation) {
    if (index >= TweenCapacity()) return nullptr;
    Slot& slot = Hot(index);
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenHandle TweenPool::Start(Kind kind, const Object& target, void* key, Vector3 endValue,
                             float duration, TweenShape shape) {
    if (freeSlots.empty()) AddChunk();
    const uint32_t index = freeSlots.back();
    freeSlots.pop_back();
    ++running;

    Slot& slot = Hot(index);
    slot.Status = State::Running;
    slot.Type = kind;
    slot.Curve = Ease::OutQuad;
    slot.InSequence = false;
    slot.Target = target.GetHandle();
    slot.StartTime = clock;
    slot.Duration = duration > 0.0f ? duration : 0.0f;
    slot.EndValue = endValue;
    active.push_back({key, index, slot.Generation});
    Cold(index).Shape = shape;
    Cold(index).StartOrder = nextOrder++;
    slot.Captured = false;
    if (kind != Kind::Float) Capture(index, static_cast<const Transform&>(target));
    return TweenHandle(this, index, slot.Generation);
}

void TweenPool::Capture(uint32_t index, const Transform& target) {
    Slot& slot = Hot(index);
    switch (slot.Type) {
        case Kind::Move:
            slot.StartValue = target.Position();
            break;
        case Kind::LocalMove:
        case Kind::LocalJump:
            slot.StartValue = target.LocalPosition();
            break;
        case Kind::Scale:
            slot.StartValue = target.LocalScale();
            break;
        case Kind::LookAt: {
            ColdSlot& cold = Cold(index);
            cold.StartRotation = target.Rotation();
            const Vector3 direction = slot.EndValue - target.Position();
            cold.EndRotation = direction.SqrMagnitude() < Mathf::Epsilon
                                   ? cold.StartRotation
                                   : Quaternion::LookRotation(direction, cold.Shape.LookUp);
            break;
        }
        case Kind::Float:
            break;
    }
    slot.Captured = true;
}

TweenHandle TweenPool::StartFloat(const Object& owner, void* key, float startValue, float endValue,
                                  float duration, Delegate<void(float)> onUpdate) {
    TweenHandle handle = Start(Kind::Float, owner, key, {endValue, 0, 0}, duration);
    Slot& slot = Hot(handle.index);
    slot.StartValue = {startValue, 0, 0};
    slot.Handler = freeHandlers.back();
    freeHandlers.pop_back();
    Handler(slot.Handler) = std::move(onUpdate);
    return handle;
}

// Inlined into the pass, which then keeps more tweens' memory reads in flight at once.
[[gnu::always_inline]] inline void TweenPool::ApplyPose(uint32_t index, Slot& slot,
                                                        TransformPose& pose, float p) {
    if (!slot.Captured) Capture(index, pose.GetTransform());
    switch (slot.Type) {
        case Kind::Move:
            pose.SetPosition(Mix(slot.StartValue, slot.EndValue, p));
            break;
        case Kind::LocalMove:
            pose.SetLocalPosition(Mix(slot.StartValue, slot.EndValue, p));
            break;
        case Kind::Scale:
            pose.SetLocalScale(Mix(slot.StartValue, slot.EndValue, p));
            break;
        case Kind::LocalJump: {
            const JumpHops hops = Cold(index).Shape.Jump;
            const float height = hops.Height * Hop(p * hops.Count);
            pose.SetLocalPosition(Mix(slot.StartValue, slot.EndValue, p) + Vector3::Up() * height);
            break;
        }
        case Kind::LookAt: {
            const ColdSlot& cold = Cold(index);
            pose.GetTransform().SetRotation(Mix(cold.StartRotation, cold.EndRotation, p));
            break;
        }
        case Kind::Float:
            break;
    }
}

void TweenPool::Apply(uint32_t index, Slot& slot, Object& target, float p) {
    if (slot.Type == Kind::Float) {
        ApplyFloat(index, slot, p);
    } else {
        ApplyPose(index, slot, static_cast<Transform&>(target).Pose(), p);
    }
}

void TweenPool::ApplyFloat(uint32_t index, Slot& slot, float p) {
    // The handler may end its own tween; the slot, and the handler, wait until it returns.
    const bool wasRunning = slot.Status == State::Running;
    const uint32_t outer = std::exchange(updatingSlot, index);
    Handler(slot.Handler)(Mix(slot.StartValue.x, slot.EndValue.x, p));
    updatingSlot = outer;
    const bool endedInHandler = wasRunning && slot.Status == State::Dead;
    if (endedInHandler && outer != index && !slot.InSequence) ReturnToPool(index);
}

void TweenPool::Kill(uint32_t index, bool complete) {
    if (complete) {
        CompleteAndNotify(index);
    } else {
        StopWithoutCompleting(index);
    }
}

void TweenPool::CompleteAndNotify(uint32_t index) {
    Slot& slot = Hot(index);
    if (slot.Status != State::Running) return;
    Deactivate(slot);
    Object* target = Object::Resolve(slot.Target);
    if (target) Apply(index, slot, *target, 1.0f);
    FreeSlotThenNotify(index, target != nullptr);
}

// Out of line: the pass stops a tween only when its target is gone, and its step stays compact.
[[gnu::noinline]] void TweenPool::StopWithoutCompleting(uint32_t index) {
    Slot& slot = Hot(index);
    if (slot.Status != State::Running) return;
    Deactivate(slot);
    FreeSlotThenNotify(index, false);
}

void TweenPool::Deactivate(Slot& slot) {
    slot.Status = State::Dead;
    ++slot.Generation;
    --running;
}

void TweenPool::FreeSlotThenNotify(uint32_t index, bool notify) {
    Slot& slot = Hot(index);
    // Taken out first: the completion may start a tween that reuses this very slot.
    Delegate<void()> done = notify ? std::move(Cold(index).OnComplete) : Delegate<void()>();
    if (!slot.InSequence && index != updatingSlot) ReturnToPool(index);
    done();
}

void TweenPool::ReturnToPool(uint32_t index) {
    Slot& slot = Hot(index);
    slot.Status = State::Free;
    if (slot.Handler != None) {
        Handler(slot.Handler) = {};
        freeHandlers.push_back(std::exchange(slot.Handler, None));
    }
    ColdSlot& cold = Cold(index);
    cold.OnComplete = {};
    cold.Sequence = cold.NextInSequence = None;
    freeSlots.push_back(index);
}

int TweenPool::KillTweens(const Object& target, bool complete) {
    const Handle handle = target.GetHandle();
    int killed = 0;
    // Only tweens that exist now: those started by the completions below come after `n`.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        const Entry entry = active[i];
        if (IsRunning(entry) && Hot(entry.Index).Target == handle) {
            Kill(entry.Index, complete);
            ++killed;
        }
    }
    return killed;
}

void TweenPool::KillAll() {
    for (size_t i = 0, n = activeSequences.size(); i < n; ++i)
        KillSequence(activeSequences[i], false);
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        if (IsRunning(active[i])) StopWithoutCompleting(active[i].Index);
    }
}

void TweenPool::FetchAhead(size_t i) {
    // Slots, and targets between sorts, come in no memory order; ask for them early.
    if (i + 16 < active.size()) __builtin_prefetch(&Hot(active[i + 16].Index));
    if (i + 8 < active.size()) {
        const uint32_t index = active[i + 8].Index;
        const Slot& slot = Hot(index);
        const auto* target = static_cast<const char*>(active[i + 8].Key);
        if (slot.Type == Kind::Float) __builtin_prefetch(Object::SlotOf(slot.Target));
        __builtin_prefetch(target);
        __builtin_prefetch(target + sizeof(TransformPose) - 1);  // a pose may span two lines
        if (slot.Handler != None) __builtin_prefetch(&Handler(slot.Handler));
        // One that ends now waits with its start number.
        if (EndsNow(slot)) __builtin_prefetch(&Cold(index));
    }
    // A float tween's handler writes its owner, at which its entry need not point.
    if (i + 4 < active.size()) {
        const Slot& slot = Hot(active[i + 4].Index);
        if (slot.Type == Kind::Float) __builtin_prefetch(Object::Resolve(slot.Target));
    }
}

void TweenPool::Update(float deltaTime) {
    if (updating) return;
    updating = true;
    clock += deltaTime;
    SortActive();
    // Stale entries are skipped, and dropped only by a pass after one that found an eighth stale.
    const size_t stale = Pass(compactNext);
    compactNext = stale > 0 && stale * 8 >= active.size();
    CompleteEnding();
    AdvanceSequences(deltaTime);
    updating = false;
}

size_t TweenPool::Pass(bool compact) {
    // Entries of tweens that end here stay behind as stale copies, which scans made from
    // callbacks skip; tweens started meanwhile wait for the next update.
    size_t kept = 0;
    size_t keptSorted = 0;
    size_t stale = 0;
    const size_t n = active.size();
    for (size_t i = 0; i < n; ++i) {
        if (i == sortedCount) keptSorted = kept;
        FetchAhead(i);
        const Entry entry = active[i];
        Slot& slot = Hot(entry.Index);
        if (IsRunning(slot, entry.Generation) && !slot.InSequence) Step(entry, slot);
        // The slot stays put for the whole pass: pooled chunks never move.
        if (!IsRunning(slot, entry.Generation)) {
            ++stale;
        } else if (compact) {
            active[kept++] = entry;
        }
    }
    if (!compact) return stale;
    sortedCount = sortedCount >= n ? kept : keptSorted;
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(kept),
                 active.begin() + static_cast<std::ptrdiff_t>(n));
    return 0;
}

bool TweenPool::TargetAlive(Entry entry, const Slot& slot) {
    // A transform tween asks its target's pose, which it writes anyway, not the handle table.
    if (slot.Type == Kind::Float) return Object::Resolve(slot.Target) != nullptr;
    return static_cast<const TransformPose*>(entry.Key)->Owner() == slot.Target;
}

void TweenPool::Step(Entry entry, Slot& slot) {
    if (!TargetAlive(entry, slot)) {
        StopWithoutCompleting(entry.Index);
        return;
    }
    const bool atEnd = EndsNow(slot);
    const float progress = atEnd ? 1.0f : Evaluate(slot.Curve, Elapsed(slot) / slot.Duration);
    if (slot.Type == Kind::Float) {
        ApplyFloat(entry.Index, slot, progress);
    } else {
        ApplyPose(entry.Index, slot, *static_cast<TransformPose*>(entry.Key), progress);
    }
    if (atEnd) {
        ending.push_back({Cold(entry.Index).StartOrder, entry.Index, entry.Generation, entry.Key});
    }
}

void TweenPool::CompleteEnding() {
    std::sort(ending.begin(), ending.end(),
              [](const Ending& a, const Ending& b) { return a.Order < b.Order; });
    // A completion may kill a later one, which then ends without completing, or put it in a
    // sequence, which restarts it.
    for (size_t i = 0; i < ending.size(); ++i) {
        FetchCompletionAhead(i);
        const Ending& done = ending[i];
        const Entry entry{nullptr, done.Index, done.Generation};
        if (!IsRunning(entry) || Hot(entry.Index).InSequence) continue;
        Slot& slot = Hot(entry.Index);
        Deactivate(slot);
        FreeSlotThenNotify(entry.Index, Object::Resolve(slot.Target) != nullptr);
    }
    ending.clear();
}

void TweenPool::FetchCompletionAhead(size_t i) {
    // Start order is no memory order: each completion's callback, target and the callback's
    // receiver are asked for a few completions ahead, each step once the one before has arrived.
    if (i + 8 < ending.size()) {
        const auto* callback = reinterpret_cast<const char*>(&Cold(ending[i + 8].Index).OnComplete);
        const auto* target = static_cast<const char*>(ending[i + 8].Key);
        __builtin_prefetch(callback);
        __builtin_prefetch(callback + 64);
        __builtin_prefetch(target);
        __builtin_prefetch(target + 64);
    }
    if (i + 4 < ending.size())
        __builtin_prefetch(Object::SlotOf(Cold(ending[i + 4].Index).OnComplete.Owner()));
    if (i + 2 < ending.size()) {
        if (const Object* receiver = Object::Resolve(Cold(ending[i + 2].Index).OnComplete.Owner()))
            __builtin_prefetch(receiver);
    }
}

void TweenPool::SortActive() {
    // Keeps the pass in target memory order, so caches and the prefetcher help. A sort and a
    // merge only once the unsorted tail is an eighth of the list keeps the cost per frame small.
    const size_t tail = active.size() - sortedCount;
    if (tail < 64 || tail * 8 < active.size()) return;
    // Tweens of one target keep their start order.
    const auto byTarget = [this](const Entry& a, const Entry& b) {
        if (a.Key != b.Key) return std::less<>()(a.Key, b.Key);
        return Cold(a.Index).StartOrder < Cold(b.Index).StartOrder;
    };
    const auto middle = active.begin() + static_cast<std::ptrdiff_t>(sortedCount);
    std::sort(middle, active.end(), byTarget);
    sortScratch.resize(active.size());
    std::merge(active.begin(), middle, middle, active.end(), sortScratch.begin(), byTarget);
    active.swap(sortScratch);
    sortedCount = active.size();
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* slot = pool ? pool->Find(index, generation) : nullptr) slot->Curve = ease;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(Delegate<void()> callback) {
    if (IsActive()) pool->Cold(index).OnComplete = std::move(callback);
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (IsActive()) pool->Kill(index, complete);
}

bool TweenHandle::IsActive() const {
    return pool && pool->Find(index, generation) != nullptr;
}

}  // namespace crumb
