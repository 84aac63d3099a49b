/*
 * Runs calls once the game clock reaches their time, and steps coroutines whose waits are over.
 * Store puts a call in a slot and Queue puts its due time and slot number in a heap; RunDueInvokes
 * pops what is due, runs it through Run and Call, then queues a repeating call again or frees its
 * slot. Sequences have a list of their own: the wait objects write a time and a frame into the
 * coroutine's promise, and ResumeSequences compares both with the clock.
 */
#include "engine/scene/Scheduler.hpp"

#include <algorithm>
#include <cmath>

namespace crumb {
namespace {

// The standard heap functions keep the greatest element in front, so ordering by "later" puts the
// earliest call there. Calls due at the same time go by Order, lowest first.
bool Later(const auto& a, const auto& b) {
    return a.At != b.At ? a.At > b.At : a.Order > b.Order;
}

}  // namespace

// Room for the calls a busy scene has waiting, so that nothing grows in play.
Scheduler::Scheduler(const Time& time) : time(time) {
    constexpr uint32_t roomFor = 256;
    heap.reserve(roomFor);
    freeSlots.reserve(roomFor);
    chunks.reserve(roomFor / ChunkSlots);
    while (chunks.size() < roomFor / ChunkSlots)
        chunks.push_back(std::make_unique<Chunk>());
}

Scheduler::~Scheduler() {
    for (auto& running : sequences)
        running.Coroutine.destroy();
}

uint32_t Scheduler::Store(Invocation invocation) {
    uint32_t slot;
    if (freeSlots.empty()) {
        slot = slotsMade++;
        // Slot numbers run on through the chunks: with four chunks of 64 made, slot 256 gives 256
        // / 64 = 4, one past the last chunk, so a fifth is added.
        if (slot / ChunkSlots == chunks.size()) chunks.push_back(std::make_unique<Chunk>());
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    Slot(slot) = std::move(invocation);
    return slot;
}

// Lets go of what the call holds (its name, a bound callable's memory) as soon as it is done.
void Scheduler::Free(uint32_t slot) {
    Slot(slot) = Invocation{};
    freeSlots.push_back(slot);
}

void Scheduler::Queue(float dueAt, uint64_t order, uint32_t slot) {
    heap.push_back({dueAt, slot, order});
    std::push_heap(heap.begin(), heap.end(),
                   [](const auto& a, const auto& b) { return Later(a, b); });
}

Scheduler::Due Scheduler::Pop() {
    std::pop_heap(heap.begin(), heap.end(),
                  [](const auto& a, const auto& b) { return Later(a, b); });
    const Due top = heap.back();
    heap.pop_back();
    return top;
}

void Scheduler::Invoke(Handle owner, std::string_view name, Delegate<void()> method, float delay) {
    const uint32_t slot = Store({owner, PooledString(name), std::move(method), -1.0f});
    Queue(time.Now() + delay, nextOrder++, slot);
    ++liveInvocations;
}

void Scheduler::InvokeRepeating(Handle owner, std::string_view name, Delegate<void()> method,
                                float firstDelay, float interval) {
    // A non-positive interval would spin within a frame; it repeats once a frame instead.
    const uint32_t slot =
        Store({owner, PooledString(name), std::move(method), std::max(interval, 0.0f)});
    Queue(time.Now() + firstDelay, nextOrder++, slot);
    ++liveInvocations;
}

// Taking an entry out of the middle would break the heap's order, so the call is only marked, and
// RunDueInvokes frees its slot when it comes due. The count drops here; Run does not lower it
// again for a marked call.
void Scheduler::Cancel(Handle owner, std::string_view name) {
    for (const Due& due : heap) {
        Invocation& invocation = Slot(due.Slot);
        if (!invocation.Cancelled && invocation.Owner == owner && invocation.Name == name) {
            invocation.Cancelled = true;
            --liveInvocations;
        }
    }
    // The running call has already left the heap and the count, so a flag is enough to keep it
    // from being queued again.
    if (current && !currentCancelled && current->Owner == owner && current->Name == name) {
        currentCancelled = true;
    }
}

void Scheduler::CancelAll(Handle owner) {
    for (const Due& due : heap) {
        Invocation& invocation = Slot(due.Slot);
        if (!invocation.Cancelled && invocation.Owner == owner) {
            invocation.Cancelled = true;
            --liveInvocations;
        }
    }
    if (current && current->Owner == owner) currentCancelled = true;
}

bool Scheduler::IsInvoking(Handle owner, std::string_view name) const {
    // A running call is out of the heap. It counts here only if it repeats, since a one-shot call
    // will not run again.
    if (current && !currentCancelled && current->Interval >= 0 && current->Owner == owner &&
        current->Name == name) {
        return true;
    }
    return std::any_of(heap.begin(), heap.end(), [&](const Due& due) {
        const Invocation& invocation = Slot(due.Slot);
        return !invocation.Cancelled && invocation.Owner == owner && invocation.Name == name;
    });
}

void Scheduler::RunDueInvokes() {
    const float now = time.Now();
    const uint64_t frame = time.FrameCount();
    // A repeating call goes back into the heap after each run, so a call faster than the frame
    // runs once per elapsed interval, interleaved in time order with the other due calls.
    while (!heap.empty() && heap.front().At <= now) {
        const Due due = Pop();
        Invocation& invocation = Slot(due.Slot);
        if (!Run(invocation, frame)) {
            Free(due.Slot);
            continue;
        }
        const bool zeroInterval = invocation.Interval == 0.0f;
        // Counting from the due time, not from now, keeps the rate: with interval 0.25, due at 1.0
        // and now 1.6, the call runs for 1.0, 1.25 and 1.5 and is queued for 1.75. A zero interval
        // takes the next float above now, which ends this loop for it.
        float dueAt = zeroInterval ? std::nextafter(now, INFINITY) : due.At + invocation.Interval;
        if (++invocation.CallsThisFrame >= MaxCatchUpCalls && dueAt <= now) {
            dueAt = now + invocation.Interval;  // drop the backlog
        }
        Queue(dueAt, due.Order, due.Slot);
        ++liveInvocations;
    }
}

bool Scheduler::Run(Invocation& invocation, uint64_t frame) {
    if (invocation.Cancelled) return false;
    --liveInvocations;
    if (!invocation.Method.IsAlive()) return false;  // its owner is gone
    if (invocation.Frame != frame) {
        invocation.Frame = frame;
        invocation.CallsThisFrame = 0;
    }
    return Call(invocation);
}

bool Scheduler::Call(const Invocation& invocation) {
    current = &invocation;
    currentCancelled = false;
    invocation.Method();
    current = nullptr;
    // The method may have cancelled its own call or destroyed its owner, so both are checked after
    // the run.
    return invocation.Interval >= 0 && !currentCancelled && invocation.Method.IsAlive();
}

void Scheduler::StartSequence(Handle owner, Sequence sequence) {
    Sequence::Handle coroutine = sequence.Release();
    if (!coroutine) return;
    // Set before the first resume, because the wait objects reach the clock through the promise's
    // Owner. The first step runs right here, inside StartSequence.
    coroutine.promise().Owner = this;
    sequences.push_back({owner, coroutine});
    Resume(coroutine);
}

void Scheduler::Resume(Sequence::Handle coroutine) {
    coroutine.promise().ResumeFrame = UINT64_MAX;  // set again by the next wait
    coroutine.resume();
}

void Scheduler::StopSequences(Handle owner) {
    for (auto& running : sequences) {
        if (running.Owner == owner && running.Coroutine) {
            running.Coroutine.destroy();
            // Emptied, not erased: ResumeSequences may be walking the list by index, and it erases
            // empty entries after its pass.
            running.Coroutine = {};
        }
    }
}

void Scheduler::ResumeSequences() {
    const float now = time.Now();
    const uint64_t frame = time.FrameCount();
    // Sequences started during the pass are appended and wait at least for the next frame.
    for (size_t i = 0; i < sequences.size(); ++i) {
        // The handle is copied and the list indexed afresh each round, since a resumed sequence
        // may start another and make the list reallocate.
        Sequence::Handle coroutine = sequences[i].Coroutine;
        if (!coroutine || coroutine.done()) continue;
        if (!Object::Resolve(sequences[i].Owner)) continue;
        auto& promise = coroutine.promise();
        if (frame >= promise.ResumeFrame && now >= promise.ResumeAt) Resume(coroutine);
    }
    std::erase_if(sequences, [](Running& running) {
        bool finished =
            !running.Coroutine || running.Coroutine.done() || !Object::Resolve(running.Owner);
        if (finished && running.Coroutine) running.Coroutine.destroy();
        return finished;
    });
}

void WaitSeconds::await_suspend(Sequence::Handle handle) const {
    auto& promise = handle.promise();
    promise.ResumeAt = promise.Owner->Now() + Seconds;
    // At least one frame passes even for a wait of zero seconds, whose time is already reached.
    promise.ResumeFrame = promise.Owner->Frame() + 1;
}

void NextFrame::await_suspend(Sequence::Handle handle) const {
    auto& promise = handle.promise();
    promise.ResumeAt = promise.Owner->Now();
    promise.ResumeFrame = promise.Owner->Frame() + 1;
}

}  // namespace crumb
