#include "engine/tween/TweenManager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/GameObject.hpp"

namespace crumb {
namespace {

// Game times are sums of float frame times; a tween due within this much of its end is done, so
// a 0.3 s tween takes three 0.1 s frames and not a fourth for a rounding step.
constexpr float TimeTolerance = 1e-5f;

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
    chunks.push_back(std::make_unique<Slot[]>(ChunkSize));
    freeSlots.reserve(TweenCapacity());
    active.reserve(TweenCapacity());
    for (uint32_t i = ChunkSize; i-- > 0;)
        freeSlots.push_back(base + i);
}

TweenManager::Slot* TweenManager::Find(uint32_t index, uint32_t generation) {
    if (index >= TweenCapacity()) return nullptr;
    Slot& slot = At(index);
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenManager::SequenceSlot* TweenManager::FindSequence(uint32_t index, uint32_t generation) {
    if (index >= sequences.size()) return nullptr;
    SequenceSlot& slot = sequences[index];
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenHandle TweenManager::Start(Kind kind, const Object& target, Vector3 to, float duration,
                                Vector3 extra) {
    if (freeSlots.empty()) AddChunk();
    const uint32_t index = freeSlots.back();
    freeSlots.pop_back();
    active.push_back(index);
    ++running;

    Slot& slot = At(index);
    slot.Status = State::Running;
    slot.Type = kind;
    slot.Curve = Ease::OutQuad;
    slot.Target = target.GetHandle();
    slot.Elapsed = 0.0f;
    slot.Duration = duration > 0.0f ? duration : 0.0f;
    slot.To = to;
    slot.Extra = extra;
    slot.Captured = false;
    if (kind != Kind::Float) Capture(slot, static_cast<const Transform&>(target));
    return TweenHandle(this, index, slot.Generation);
}

void TweenManager::Capture(Slot& slot, const Transform& target) {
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
            slot.FromRotation = target.Rotation();
            const Vector3 direction = slot.To - target.Position();
            slot.ToRotation = direction.SqrMagnitude() < Mathf::Epsilon
                                  ? slot.FromRotation
                                  : Quaternion::LookRotation(direction, slot.Extra);
            break;
        }
        case Kind::Float:
            break;
    }
    slot.Captured = true;
}

TweenHandle TweenManager::Move(Transform& target, Vector3 position, float duration) {
    return Start(Kind::Move, target, position, duration);
}

TweenHandle TweenManager::LocalMove(Transform& target, Vector3 localPosition, float duration) {
    return Start(Kind::LocalMove, target, localPosition, duration);
}

TweenHandle TweenManager::Scale(Transform& target, Vector3 localScale, float duration) {
    return Start(Kind::Scale, target, localScale, duration);
}

TweenHandle TweenManager::LocalJump(Transform& target, Vector3 localEnd, float power, int jumps,
                                    float duration) {
    const Vector3 hops{power, static_cast<float>(std::max(jumps, 0)), 0.0f};
    return Start(Kind::LocalJump, target, localEnd, duration, hops);
}

TweenHandle TweenManager::LookAt(Transform& target, Vector3 point, float duration, Vector3 up) {
    return Start(Kind::LookAt, target, point, duration, up);
}

TweenHandle TweenManager::Float(const Object& owner, float from, float to, float duration,
                                Delegate<void(float)> onUpdate) {
    TweenHandle handle = Start(Kind::Float, owner, {to, 0, 0}, duration);
    Slot& slot = At(handle.index);
    slot.From = {from, 0, 0};
    slot.OnUpdate = std::move(onUpdate);
    return handle;
}

void TweenManager::Apply(Slot& slot, Object& target, float p) {
    if (slot.Type == Kind::Float) {
        slot.OnUpdate(Mix(slot.From.x, slot.To.x, p));
        return;
    }
    auto& transform = static_cast<Transform&>(target);
    if (!slot.Captured) Capture(slot, transform);
    switch (slot.Type) {
        case Kind::Move:
            transform.SetPosition(Mix(slot.From, slot.To, p));
            break;
        case Kind::LocalMove:
            transform.SetLocalPosition(Mix(slot.From, slot.To, p));
            break;
        case Kind::Scale:
            transform.SetLocalScale(Mix(slot.From, slot.To, p));
            break;
        case Kind::LocalJump: {
            const float height = slot.Extra.x * Hop(p * slot.Extra.y);
            transform.SetLocalPosition(Mix(slot.From, slot.To, p) + Vector3::Up() * height);
            break;
        }
        case Kind::LookAt:
            transform.SetRotation(Mix(slot.FromRotation, slot.ToRotation, p));
            break;
        case Kind::Float:
            break;
    }
}

void TweenManager::Advance(Slot& slot, float elapsed) {
    Object* target = Object::Resolve(slot.Target);
    if (!target) {
        Finish(slot, false);
        return;
    }
    slot.Elapsed = elapsed;
    if (elapsed + TimeTolerance >= slot.Duration) {
        Finish(slot, true);
        return;
    }
    Apply(slot, *target, Evaluate(slot.Curve, elapsed / slot.Duration));
}

void TweenManager::Finish(Slot& slot, bool complete) {
    if (slot.Status != State::Running) return;
    // Dead before any callback runs, so a callback that kills this tween again does nothing.
    slot.Status = State::Dead;
    ++slot.Generation;
    --running;
    if (!complete) return;
    Object* target = Object::Resolve(slot.Target);
    if (!target) return;
    Apply(slot, *target, 1.0f);
    // Slots stay put and are not reused before the next compaction, so calling in place is safe.
    slot.OnComplete();
}

int TweenManager::KillTweens(const Object& target, bool complete) {
    const Handle handle = target.GetHandle();
    int killed = 0;
    // Only tweens that exist now: those started by the completions below survive.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        Slot& slot = At(active[i]);
        if (slot.Status == State::Running && slot.Target == handle) {
            Finish(slot, complete);
            ++killed;
        }
    }
    return killed;
}

void TweenManager::KillAll() {
    for (size_t i = 0, n = activeSequences.size(); i < n; ++i)
        FinishSequence(activeSequences[i], false);
    for (uint32_t index : active)
        Finish(At(index), false);
}

void TweenManager::Update(float deltaTime) {
    // Tweens and sequences started during the pass begin with the next one.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        Slot& slot = At(active[i]);
        if (slot.Status == State::Running && slot.Sequence == None) {
            Advance(slot, slot.Elapsed + deltaTime);
        }
    }
    for (size_t i = 0, n = activeSequences.size(); i < n; ++i) {
        const uint32_t index = activeSequences[i];
        if (sequences[index].Status == State::Running) AdvanceSequence(index, deltaTime);
    }
    Compact();
}

void TweenManager::Compact() {
    size_t kept = 0;
    for (uint32_t index : active) {
        Slot& slot = At(index);
        // Members of a live sequence keep their slot: the sequence links through it.
        if (slot.Status == State::Running || slot.Sequence != None) {
            active[kept++] = index;
            continue;
        }
        slot.Status = State::Free;
        slot.OnUpdate = {};
        slot.OnComplete = {};
        freeSlots.push_back(index);
    }
    active.resize(kept);

    kept = 0;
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
    if (!sequence || !slot || slot->Sequence != None) return;
    const float start = join ? sequence->LastStart : sequence->Duration;
    slot->Sequence = handle.index;
    slot->SequenceStart = start;
    slot->NextInSequence = None;
    slot->Elapsed = 0.0f;
    slot->Captured = false;  // it starts from wherever its target is when its turn comes
    if (sequence->Last == None) {
        sequence->First = tween.index;
    } else {
        At(sequence->Last).NextInSequence = tween.index;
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
        Slot& slot = At(member);
        const float local = elapsed - slot.SequenceStart;
        if (slot.Status == State::Running && local + TimeTolerance >= 0.0f) {
            Advance(slot, std::max(local, 0.0f));
        }
        pending = pending || slot.Status == State::Running;
        member = slot.NextInSequence;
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
        Slot& slot = At(member);
        member = slot.NextInSequence;
        Finish(slot, complete);
        slot.Sequence = None;
        slot.NextInSequence = None;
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
    if (auto* slot = manager ? manager->Find(index, generation) : nullptr) {
        slot->OnComplete = std::move(callback);
    }
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (auto* slot = manager ? manager->Find(index, generation) : nullptr) {
        manager->Finish(*slot, complete);
    }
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
