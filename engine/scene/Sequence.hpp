#pragma once
// Timed sequences: coroutines that wait a number of seconds or one frame between steps.
//
//   Sequence Open() { co_await WaitSeconds(0.2f); ...; co_await NextFrame(); ... }
//   StartSequence(Open());

#include <coroutine>
#include <exception>
#include <utility>

#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class Scheduler;

class Sequence {
public:
    struct promise_type {
        // Filled in by the scheduler when it adopts the coroutine.
        Scheduler* Owner = nullptr;
        float ResumeAt = 0.0f;
        uint64_t ResumeFrame = 0;

        // Sequences start and end all through play: their frames take recycled memory.
        static void* operator new(size_t size) { return SmallBlocks::Allocate(size); }
        static void operator delete(void* frame, size_t size) { SmallBlocks::Free(frame, size); }

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Lazy: the scheduler resumes it once it is bound to its component.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    ~Sequence() { Reset(); }

    // Hands the coroutine over to its new owner.
    Handle Release() { return std::exchange(handle, {}); }

private:
    explicit Sequence(Handle h) : handle(h) {}
    void Reset() {
        if (handle) handle.destroy();
        handle = {};
    }
    Handle handle;
};

// Resumes the sequence in the first frame whose clock is at least `seconds` later.
struct WaitSeconds {
    float Seconds;
    explicit WaitSeconds(float seconds) : Seconds(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle handle) const;
    void await_resume() const noexcept {}
};

// Resumes the sequence in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle handle) const;
    void await_resume() const noexcept {}
};

}  // namespace crumb
