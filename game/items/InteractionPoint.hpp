#pragma once
// A trigger volume that tells its owners when the player walks in (true) and out (false).

#include "engine/scene/Component.hpp"

class InteractionPoint : public crumb::Component {
public:
    // Owners attach before the first frame; all handlers run, in the order they were added.
    crumb::Event<bool> Trigger;

    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;
};
