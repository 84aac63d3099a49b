#include "engine/tween/TweenManager.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/scene/GameObject.hpp"

namespace crumb {
namespace {

// Exact at p == 1, so a tween ends on its target value and not a rounding step away from it.
Vector3 Mix(Vector3 from, Vector3 to, float p) {
    return p == 1.0f ? to : Vector3::LerpUnclamped(from, to, p);
}

float Mix(float from, float to, float p) {
    return p == 1.0f ? to : Mathf::LerpUnclamped(from, to, p);
}

Quaternion Mix(Quaternion from, Quaternion to, float p) {
    return p == 1.0f ? to : Quaternion::Slerp(from, to, p);
}

// Height of a hop of height 1 at `x` hops into the jump: a parabola over each whole hop.
float Hop(float x) {
    const float f = x - std::floor(x);
    return 4.0f * f * (1.0f - f);
}

}  // namespace

TweenManager::TweenManager(Scene& scene) {
    SetCapacity(DefaultTweenCapacity, DefaultSequenceCapacity);
    scene.AddFrameHook(FramePhase::Tweens, [this, &scene] { Update(scene.GetTime().DeltaTime()); });
}

TweenManager::~TweenManager() = default;

void TweenManager::SetCapacity(size_t tweens, size_t sequenceCount) {
    while (TweenCapacity() < tweens)
        AddChunk();
    sequences.reserve(sequenceCount);
    freeSequences.reserve(sequenceCount);
    activeSequences.reserve(sequenceCount);
}

void TweenManager::AddChunk() {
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

TweenManager::Slot* TweenManager::Find(uint32_t index, uint32_t generation) {
    if (index >= TweenCapacity()) return nullptr;
    Slot& slot = Hot(index);
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenManager::SequenceSlot* TweenManager::FindSequence(uint32_t index, uint32_t generation) {
    if (index >= sequences.size()) return nullptr;
    SequenceSlot& slot = sequences[index];
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenHandle TweenManager::Start(Kind kind, const Object& target, void* key, Vector3 to,
                                float duration, Vector3 extra) {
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
    slot.To = to;
    active.push_back({key, index, slot.Generation});
    Cold(index).Extra = extra;
    Cold(index).StartOrder = nextOrder++;
    slot.Captured = false;
    if (kind != Kind::Float) Capture(index, static_cast<const Transform&>(target));
    return TweenHandle(this, index, slot.Generation);
}

void TweenManager::Capture(uint32_t index, const Transform& target) {
    Slot& slot = Hot(index);
    switch (slot.Type) {
        case Kind::Move:
            slot.From = target.Position();
            break;
        case Kind::LocalMove:
        case Kind::LocalJump:
            slot.From = target.LocalPosition();
            break;
        case Kind::Scale:
            slot.From = target.LocalScale();
            break;
        case Kind::LookAt: {
            SlotExtra& extra = Cold(index);
            extra.FromRotation = target.Rotation();
            const Vector3 direction = slot.To - target.Position();
            extra.ToRotation = direction.SqrMagnitude() < Mathf::Epsilon
                                   ? extra.FromRotation
                                   : Quaternion::LookRotation(direction, extra.Extra);
            break;
        }
        case Kind::Float:
            break;
    }
    slot.Captured = true;
}

TweenHandle TweenManager::Move(Transform& target, Vector3 position, float duration) {
    return Start(Kind::Move, target, &target.Pose(), position, duration);
}

TweenHandle TweenManager::LocalMove(Transform& target, Vector3 localPosition, float duration) {
    return Start(Kind::LocalMove, target, &target.Pose(), localPosition, duration);
}

TweenHandle TweenManager::Scale(Transform& target, Vector3 localScale, float duration) {
    return Start(Kind::Scale, target, &target.Pose(), localScale, duration);
}

TweenHandle TweenManager::LocalJump(Transform& target, Vector3 localEnd, float power, int jumps,
                                    float duration) {
    const Vector3 hops{power, static_cast<float>(std::max(jumps, 0)), 0.0f};
    return Start(Kind::LocalJump, target, &target.Pose(), localEnd, duration, hops);
}

TweenHandle TweenManager::LookAt(Transform& target, Vector3 point, float duration, Vector3 up) {
    return Start(Kind::LookAt, target, &target.Pose(), point, duration, up);
}

TweenHandle TweenManager::Float(const Object& owner, float from, float to, float duration,
                                Delegate<void(float)> onUpdate) {
    // The owner is only compared and fetched ahead, never written through.
    return StartFloat(owner, const_cast<Object*>(&owner), from, to, duration, std::move(onUpdate));
}

TweenHandle TweenManager::Float(Component& owner, float from, float to, float duration,
                                Delegate<void(float)> onUpdate) {
    return StartFloat(owner, &owner.GetTransform().Pose(), from, to, duration, std::move(onUpdate));
}

TweenHandle TweenManager::StartFloat(const Object& owner, void* key, float from, float to,
                                     float duration, Delegate<void(float)> onUpdate) {
    TweenHandle handle = Start(Kind::Float, owner, key, {to, 0, 0}, duration);
    Slot& slot = Hot(handle.index);
    slot.From = {from, 0, 0};
    slot.Handler = freeHandlers.back();
    freeHandlers.pop_back();
    Handler(slot.Handler) = std::move(onUpdate);
    return handle;
}

// Inlined into the pass: called out of line there, it made a 100,000-tween frame over half as
// slow again while the 10,000 frame barely changed.
[[gnu::always_inline]] inline void TweenManager::ApplyPose(uint32_t index, Slot& slot,
                                                           TransformPose& pose, float p) {
    if (!slot.Captured) Capture(index, pose.GetTransform());
    switch (slot.Type) {
        case Kind::Move:
            pose.SetPosition(Mix(slot.From, slot.To, p));
            break;
        case Kind::LocalMove:
            pose.SetLocalPosition(Mix(slot.From, slot.To, p));
            break;
        case Kind::Scale:
            pose.SetLocalScale(Mix(slot.From, slot.To, p));
            break;
        case Kind::LocalJump: {
            const Vector3 hops = Cold(index).Extra;
            const float height = hops.x * Hop(p * hops.y);
            pose.SetLocalPosition(Mix(slot.From, slot.To, p) + Vector3::Up() * height);
            break;
        }
        case Kind::LookAt: {
            const SlotExtra& extra = Cold(index);
            pose.GetTransform().SetRotation(Mix(extra.FromRotation, extra.ToRotation, p));
            break;
        }
        case Kind::Float:
            break;
    }
}

void TweenManager::Apply(uint32_t index, Slot& slot, Object& target, float p) {
    if (slot.Type == Kind::Float) {
        ApplyFloat(index, slot, p);
    } else {
        ApplyPose(index, slot, static_cast<Transform&>(target).Pose(), p);
    }
}

void TweenManager::ApplyFloat(uint32_t index, Slot& slot, float p) {
    // The handler may end its own tween; the slot, and the handler, wait until it returns.
    const bool wasRunning = slot.Status == State::Running;
    const uint32_t outer = std::exchange(updatingSlot, index);
    Handler(slot.Handler)(Mix(slot.From.x, slot.To.x, p));
    updatingSlot = outer;
    const bool endedInHandler = wasRunning && slot.Status == State::Dead;
    if (endedInHandler && outer != index && !slot.InSequence) Release(index);
}

void TweenManager::Advance(uint32_t index, float elapsed) {
    Slot& slot = Hot(index);
    Object* target = Object::Resolve(slot.Target);
    if (!target) {
        Finish(index, false);
        return;
    }
    if (elapsed + TimeTolerance >= slot.Duration) {
        Finish(index, true);
        return;
    }
    Apply(index, slot, *target, Evaluate(slot.Curve, elapsed / slot.Duration));
}

void TweenManager::Finish(uint32_t index, bool complete) {
    Slot& slot = Hot(index);
    if (slot.Status != State::Running) return;
    MarkDead(slot);
    Object* target = complete ? Object::Resolve(slot.Target) : nullptr;
    if (target) Apply(index, slot, *target, 1.0f);
    End(index, target);
}

void TweenManager::MarkDead(Slot& slot) {
    // Dead before any callback runs, so a callback that kills this tween again does nothing.
    slot.Status = State::Dead;
    ++slot.Generation;
    --running;
}

void TweenManager::End(uint32_t index, Object* target) {
    Slot& slot = Hot(index);
    // Taken out first: the completion may start a tween that reuses this very slot.
    Delegate<void()> done = target ? std::move(Cold(index).OnComplete) : Delegate<void()>();
    if (!slot.InSequence && index != updatingSlot) Release(index);
    done();
}

void TweenManager::Release(uint32_t index) {
    Slot& slot = Hot(index);
    slot.Status = State::Free;
    if (slot.Handler != None) {
        Handler(slot.Handler) = {};
        freeHandlers.push_back(std::exchange(slot.Handler, None));
    }
    SlotExtra& extra = Cold(index);
    extra.OnComplete = {};
    extra.Sequence = extra.NextInSequence = None;
    freeSlots.push_back(index);
}

int TweenManager::KillTweens(const Object& target, bool complete) {
    const Handle handle = target.GetHandle();
    int killed = 0;
    // Only tweens that exist now: those started by the completions below come after `n`.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        const Entry entry = active[i];
        if (IsRunning(entry) && Hot(entry.Index).Target == handle) {
            Finish(entry.Index, complete);
            ++killed;
        }
    }
    return killed;
}

void TweenManager::KillAll() {
    for (size_t i = 0, n = activeSequences.size(); i < n; ++i)
        FinishSequence(activeSequences[i], false);
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        if (IsRunning(active[i])) Finish(active[i].Index, false);
    }
}

void TweenManager::FetchAhead(size_t i) {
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

void TweenManager::Update(float deltaTime) {
    if (updating) return;
    updating = true;
    clock += deltaTime;
    SortActive();
    // Writing the whole list back each frame cost more memory traffic than skipping the entries
    // of ended tweens does, so only a pass after one that found an eighth of it stale drops them.
    const size_t stale = Pass(compactNext);
    compactNext = stale > 0 && stale * 8 >= active.size();
    CompleteEnding();
    for (size_t i = 0, count = activeSequences.size(); i < count; ++i) {
        const uint32_t index = activeSequences[i];
        if (sequences[index].Status == State::Running) AdvanceSequence(index, deltaTime);
    }
    CompactSequences();
    updating = false;
}

size_t TweenManager::Pass(bool compact) {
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

bool TweenManager::TargetAlive(Entry entry, const Slot& slot) {
    // A transform tween asks its target's pose, which it writes anyway, not the handle table.
    if (slot.Type == Kind::Float) return Object::Resolve(slot.Target) != nullptr;
    return static_cast<const TransformPose*>(entry.Key)->Owner() == slot.Target;
}

void TweenManager::Step(Entry entry, Slot& slot) {
    if (!TargetAlive(entry, slot)) {
        Finish(entry.Index, false);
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

void TweenManager::CompleteEnding() {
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
        MarkDead(slot);
        End(entry.Index, Object::Resolve(slot.Target));
    }
    ending.clear();
}

void TweenManager::FetchCompletionAhead(size_t i) {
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

void TweenManager::SortActive() {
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

void TweenManager::CompactSequences() {
    size_t kept = 0;
    for (uint32_t index : activeSequences) {
        SequenceSlot& sequence = sequences[index];
        if (sequence.Status == State::Running) {
            activeSequences[kept++] = index;
            continue;
        }
        sequence.Status = State::Free;
        sequence.OnComplete = {};
        freeSequences.push_back(index);
    }
    activeSequences.resize(kept);
}

TweenSequence TweenManager::NewSequence() {
    uint32_t index;
    if (freeSequences.empty()) {
        index = static_cast<uint32_t>(sequences.size());
        sequences.emplace_back();
    } else {
        index = freeSequences.back();
        freeSequences.pop_back();
    }
    activeSequences.push_back(index);
    SequenceSlot& sequence = sequences[index];
    sequence.Status = State::Running;
    sequence.Elapsed = sequence.Duration = sequence.LastStart = 0.0f;
    sequence.First = sequence.Last = None;
    return TweenSequence(this, index, sequence.Generation);
}

void TweenManager::AddToSequence(TweenSequence handle, TweenHandle tween, bool join) {
    SequenceSlot* sequence = FindSequence(handle.index, handle.generation);
    Slot* slot = tween.manager == this ? Find(tween.index, tween.generation) : nullptr;
    if (!sequence || !slot || slot->InSequence) return;
    const float start = join ? sequence->LastStart : sequence->Duration;
    SlotExtra& extra = Cold(tween.index);
    slot->InSequence = true;
    slot->Captured = false;  // it starts from wherever its target is when its turn comes
    extra.Sequence = handle.index;
    extra.SequenceStart = start;
    extra.NextInSequence = None;
    if (sequence->Last == None) {
        sequence->First = tween.index;
    } else {
        Cold(sequence->Last).NextInSequence = tween.index;
    }
    sequence->Last = tween.index;
    sequence->LastStart = start;
    sequence->Duration = std::max(sequence->Duration, start + slot->Duration);
}

void TweenManager::AdvanceSequence(uint32_t index, float deltaTime) {
    const uint32_t generation = sequences[index].Generation;
    const float elapsed = sequences[index].Elapsed += deltaTime;
    bool pending = false;
    for (uint32_t member = sequences[index].First; member != None;) {
        const Slot& slot = Hot(member);
        const float local = elapsed - Cold(member).SequenceStart;
        if (slot.Status == State::Running && local + TimeTolerance >= 0.0f) {
            Advance(member, std::max(local, 0.0f));
        }
        pending = pending || slot.Status == State::Running;
        member = Cold(member).NextInSequence;
    }
    // A completion above may have ended the sequence, or moved the sequence array.
    const SequenceSlot& sequence = sequences[index];
    if (!pending && sequence.Generation == generation &&
        elapsed + TimeTolerance >= sequence.Duration) {
        FinishSequence(index, true);
    }
}

void TweenManager::FinishSequence(uint32_t index, bool complete) {
    if (sequences[index].Status != State::Running) return;
    sequences[index].Status = State::Dead;
    ++sequences[index].Generation;
    for (uint32_t member = sequences[index].First; member != None;) {
        const uint32_t next = Cold(member).NextInSequence;
        Finish(member, complete);
        // Members kept their slots for the links; they are all over now.
        Hot(member).InSequence = false;
        Release(member);
        member = next;
    }
    if (!complete) return;
    const Delegate<void()> done = sequences[index].OnComplete;  // the array may grow meanwhile
    done();
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* slot = manager ? manager->Find(index, generation) : nullptr) slot->Curve = ease;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(Delegate<void()> callback) {
    if (IsActive()) manager->Cold(index).OnComplete = std::move(callback);
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (IsActive()) manager->Finish(index, complete);
}

bool TweenHandle::IsActive() const {
    return manager && manager->Find(index, generation) != nullptr;
}

TweenSequence& TweenSequence::Append(TweenHandle tween) {
    if (manager) manager->AddToSequence(*this, tween, false);
    return *this;
}

TweenSequence& TweenSequence::Join(TweenHandle tween) {
    if (manager) manager->AddToSequence(*this, tween, true);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    if (auto* sequence = manager ? manager->FindSequence(index, generation) : nullptr) {
        sequence->Duration += std::max(seconds, 0.0f);
    }
    return *this;
}

TweenSequence& TweenSequence::OnComplete(Delegate<void()> callback) {
    if (auto* sequence = manager ? manager->FindSequence(index, generation) : nullptr) {
        sequence->OnComplete = std::move(callback);
    }
    return *this;
}

void TweenSequence::Kill(bool complete) {
    if (manager && manager->FindSequence(index, generation))
        manager->FinishSequence(index, complete);
}

bool TweenSequence::IsActive() const {
    return manager && manager->FindSequence(index, generation) != nullptr;
}

}  // namespace crumb
