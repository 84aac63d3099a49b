#include "game/items/HUDTrigger.hpp"

#include "engine/physics/Collider.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"

void HUDTrigger::OnStart() {
    canvas = GetComponent<crumb::Canvas>();
}

void HUDTrigger::OnTriggerEnter(crumb::Collider& other) {
    Show(other, true);
}

void HUDTrigger::OnTriggerExit(crumb::Collider& other) {
    Show(other, false);
}

// Only the canvas goes: the object stays active, so its trigger keeps reporting.
void HUDTrigger::Show(crumb::Collider& other, bool shown) {
    if (other.CompareTag("Player") && canvas) canvas->SetEnabled(shown);
}
