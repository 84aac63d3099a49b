#include "game/core/Timer.hpp"

#include <algorithm>

#include "engine/time/Time.hpp"

void Timer::OnCreate() {
    // More than the farm has pending at once, made before play: a whole autoplay peaks at 121
    // (a sale's pickups each waiting to be put back in their pool).
    constexpr size_t EventRoom = 256;
    events.reserve(EventRoom);
}

void Timer::Add(Callback method, float inSeconds, std::string tag) {
    const float time = GetTime().Now() + inSeconds;
    events.push_back({std::move(tag), time, std::move(method), nextSerial++});
    Due(time);
}

// Written so that a time that is not a number makes the next check walk, as the walk runs it.
void Timer::Due(float time) {
    if (!(time >= nextDue)) nextDue = time;
}

void Timer::Dismiss(const Callback& method) {
    auto it = std::find_if(events.begin(), events.end(),
                           [&](const TimedEvent& e) { return e.Method == method; });
    if (it != events.end()) events.erase(it);
}

void Timer::Dismiss(const std::string& tag) {
    if (tag.empty()) return;
    auto it = std::find_if(events.begin(), events.end(),
                           [&](const TimedEvent& e) { return e.Tag == tag; });
    if (it != events.end()) events.erase(it);
}

int Timer::DismissAll(const crumb::Object& owner) {
    const crumb::Handle handle = owner.GetHandle();
    return static_cast<int>(
        std::erase_if(events, [&](const TimedEvent& e) { return e.Method.Owner() == handle; }));
}

void Timer::OnUpdate() {
    const float now = GetTime().Now();
    if (nextDue > now) return;
    // Every event left after the walk is passed over in it, those added by callbacks too.
    nextDue = std::numeric_limits<float>::infinity();
    // Callbacks may add events (one with no delay runs in this same walk) or dismiss any, so
    // the length is read again at each step. The list only ever loses events and gains them at
    // the end, so it stays in order of addition: after a call, the ran event is removed and the
    // walk goes on with the first event added after it.
    for (size_t i = 0; i < events.size();) {
        if (events[i].TimeToExecute > now) {
            Due(events[i].TimeToExecute);
            ++i;
            continue;
        }
        const Callback method = events[i].Method;
        const uint64_t serial = events[i].Serial;
        method();
        auto next = std::lower_bound(events.begin(), events.end(), serial,
                                     [](const TimedEvent& e, uint64_t s) { return e.Serial < s; });
        if (next != events.end() && next->Serial == serial) next = events.erase(next);
        i = static_cast<size_t>(next - events.begin());
    }
}
