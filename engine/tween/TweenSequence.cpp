// Sequences: timelines of pooled tweens, which the pool advances after the frame's pass.

#include <algorithm>

#include "engine/tween/TweenPool.hpp"

namespace crumb {

// Lays tweens on a timeline: a sequence is a slot in the pool's array, and its members form a list
// from First to Last, linked through their cold slots. AddToSequence fixes a member's start time
// when it is added; AdvanceSequences moves the running sequences' clocks and derives member
// progress from them. KillSequence raises the generation, so handles to an ended sequence find
// nothing. Its slot can be reused only after CompactSequences has taken it off the active list.
TweenPool::SequenceSlot* TweenPool::FindSequence(uint32_t index, uint32_t generation) {
    if (index >= sequences.size()) return nullptr;
    SequenceSlot& slot = sequences[index];
    return slot.Status == State::Running && slot.Generation == generation ? &slot : nullptr;
}

TweenSequence TweenPool::NewSequence() {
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

void TweenPool::AddToSequence(TweenSequence handle, TweenHandle tween, bool join) {
    SequenceSlot* sequence = FindSequence(handle.index, handle.generation);
    Slot* slot = tween.pool == this ? Find(tween.index, tween.generation) : nullptr;
    if (!sequence || !slot || slot->InSequence) return;
    // An appended member starts where the timeline ends, a joined one with the last appended.
    // Append 0.5 s, join 0.8 s, append 0.2 s: they start at 0, 0 and 0.8, and Duration becomes
    // 0.5, 0.8 and 1.0.
    const float start = join ? sequence->LastStart : sequence->Duration;
    ColdSlot& cold = Cold(tween.index);
    slot->InSequence = true;
    slot->Captured = false;  // it starts from wherever its target is when its turn comes
    cold.Sequence = handle.index;
    cold.SequenceStart = start;
    cold.NextInSequence = None;
    if (sequence->Last == None) {
        sequence->First = tween.index;
    } else {
        Cold(sequence->Last).NextInSequence = tween.index;
    }
    sequence->Last = tween.index;
    sequence->LastStart = start;
    sequence->Duration = std::max(sequence->Duration, start + slot->Duration);
}

void TweenPool::AdvanceSequences(float deltaTime) {
    // The count is taken up front, so a sequence that a completion creates here waits for the next
    // update.
    for (size_t i = 0, count = activeSequences.size(); i < count; ++i) {
        const uint32_t index = activeSequences[i];
        if (sequences[index].Status == State::Running) AdvanceSequence(index, deltaTime);
    }
    CompactSequences();
}

void TweenPool::AdvanceSequence(uint32_t index, float deltaTime) {
    const uint32_t generation = sequences[index].Generation;
    const float elapsed = sequences[index].Elapsed += deltaTime;
    bool pending = false;
    for (uint32_t member = sequences[index].First; member != None;) {
        const Slot& slot = Hot(member);
        const float local = elapsed - Cold(member).SequenceStart;
        // At 0.6 s, a member that starts at 0.5 s and lasts 0.4 s has a local time of 0.1, a
        // quarter of its way. One due within TimeTolerance starts now, clamped to 0.
        if (slot.Status == State::Running && local + TimeTolerance >= 0.0f) {
            AdvanceMember(member, std::max(local, 0.0f));
        }
        pending = pending || slot.Status == State::Running;
        member = Cold(member).NextInSequence;
    }
    // A completion above may have ended the sequence, or moved the sequence array.
    const SequenceSlot& sequence = sequences[index];
    // Duration includes trailing intervals, so they are waited out too. The generation differs if
    // a callback has killed the sequence, which must not complete again.
    if (!pending && sequence.Generation == generation &&
        elapsed + TimeTolerance >= sequence.Duration) {
        KillSequence(index, true);
    }
}

void TweenPool::AdvanceMember(uint32_t index, float elapsed) {
    Slot& slot = Hot(index);
    Object* target = Object::Resolve(slot.Target);
    if (!target) {
        StopWithoutCompleting(index);
        return;
    }
    // Tested before the division below, so a member of zero duration completes at once instead of
    // dividing by zero.
    if (elapsed + TimeTolerance >= slot.Duration) {
        CompleteAndNotify(index);
        return;
    }
    Apply(index, slot, *target, Evaluate(slot.Curve, elapsed / slot.Duration));
}

void TweenPool::KillSequence(uint32_t index, bool complete) {
    if (sequences[index].Status != State::Running) return;
    // Marked as over before any callback runs, so a completion that kills this sequence again
    // finds it inactive.
    sequences[index].Status = State::Dead;
    ++sequences[index].Generation;
    for (uint32_t member = sequences[index].First; member != None;) {
        // Read first, because once the slot is returned, a later member's completion may start a
        // new tween in it.
        const uint32_t next = Cold(member).NextInSequence;
        Kill(member, complete);
        // Members kept their slots for the links; they are all over now.
        Hot(member).InSequence = false;
        ReturnToPool(member);
        member = next;
    }
    if (!complete) return;
    const Delegate<void()> done = sequences[index].OnComplete;  // the array may grow meanwhile
    done();
}

void TweenPool::CompactSequences() {
    size_t kept = 0;
    for (uint32_t index : activeSequences) {
        SequenceSlot& sequence = sequences[index];
        if (sequence.Status == State::Running) {
            activeSequences[kept++] = index;
            continue;
        }
        sequence.Status = State::Free;
        // NewSequence does not reset the callback, so a reused slot would inherit it.
        sequence.OnComplete = {};
        freeSequences.push_back(index);
    }
    activeSequences.resize(kept);
}

TweenSequence& TweenSequence::Append(TweenHandle tween) {
    if (pool) pool->AddToSequence(*this, tween, false);
    return *this;
}

TweenSequence& TweenSequence::Join(TweenHandle tween) {
    if (pool) pool->AddToSequence(*this, tween, true);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    if (auto* sequence = pool ? pool->FindSequence(index, generation) : nullptr) {
        // LastStart stays put: after a 0.5 s tween and a 0.25 s interval, Append starts at 0.75
        // but Join still at 0.
        sequence->Duration += std::max(seconds, 0.0f);
    }
    return *this;
}

TweenSequence& TweenSequence::OnComplete(Delegate<void()> callback) {
    if (auto* sequence = pool ? pool->FindSequence(index, generation) : nullptr) {
        sequence->OnComplete = std::move(callback);
    }
    return *this;
}

void TweenSequence::Kill(bool complete) {
    if (pool && pool->FindSequence(index, generation)) pool->KillSequence(index, complete);
}

bool TweenSequence::IsActive() const {
    return pool && pool->FindSequence(index, generation) != nullptr;
}

}  // namespace crumb
