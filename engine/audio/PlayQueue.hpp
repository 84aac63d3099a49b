#pragma once
// Hands play requests from the game thread to the device's thread without a lock: one writer,
// one reader, a fixed ring. A full ring refuses the request rather than wait.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace crumb {

template <class T, size_t Capacity>
class PlayQueue {
public:
    // Writer's side.
    bool Push(T value) {
        const size_t tail = back.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) % Slots;
        if (next == front.load(std::memory_order_acquire)) return false;
        items[tail] = value;
        back.store(next, std::memory_order_release);
        return true;
    }

    // Reader's side.
    std::optional<T> Pop() {
        const size_t head = front.load(std::memory_order_relaxed);
        if (head == back.load(std::memory_order_acquire)) return std::nullopt;
        T value = items[head];
        front.store((head + 1) % Slots, std::memory_order_release);
        return value;
    }

private:
    static constexpr size_t Slots = Capacity + 1;  // one stays empty to tell full from empty
    std::array<T, Slots> items{};
    std::atomic<size_t> front{0};
    std::atomic<size_t> back{0};
};

}  // namespace crumb
