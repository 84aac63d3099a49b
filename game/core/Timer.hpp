#pragma once
// One-shot delayed calls across objects, checked once a frame against the game clock.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"

class Timer : public crumb::Component {
public:
    using Callback = crumb::Delegate<void()>;

    struct TimedEvent {
        std::string Tag;
        float TimeToExecute = 0.0f;
        Callback Method;
        uint64_t Serial = 0;  // order of addition, which the list keeps
    };

    // Runs `method` once, `inSeconds` from now; a zero or negative delay runs at the next check.
    void Add(Callback method, float inSeconds, std::string tag);
    // Removes the first pending event with this callback; later ones with it stay.
    void Dismiss(const Callback& method);
    // Removes the first pending event with this tag; an empty tag removes nothing.
    void Dismiss(const std::string& tag);
    // Removes every pending event whose callback is bound to `owner`: a pooled object handed
    // out again must not meet the calls of its previous use. Returns how many went.
    int DismissAll(const crumb::Object& owner);

    const crumb::PooledVector<TimedEvent>& Events() const { return events; }

    void OnCreate() override;
    void OnUpdate() override;

private:
    void Due(float time);

    crumb::PooledVector<TimedEvent> events;  // pooled: the list grows and shrinks all through play
    uint64_t nextSerial = 0;
    // No event is due before this, so the check is left out until then. Dismissals leave it as
    // it is: it only has to come no later than the first event.
    float nextDue = std::numeric_limits<float>::infinity();
};
