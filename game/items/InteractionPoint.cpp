/*
 * Raises `Trigger` as a collider tagged Player enters or leaves, and ignores all others.
 */
#include "game/items/InteractionPoint.hpp"

#include "engine/physics/Collider.hpp"

void InteractionPoint::OnTriggerEnter(crumb::Collider& other) {
    if (other.CompareTag("Player")) Trigger.Raise(true);
}

void InteractionPoint::OnTriggerExit(crumb::Collider& other) {
    if (other.CompareTag("Player")) Trigger.Raise(false);
}
