/*
 * Cuts the plant at the first touch of a collider tagged Scythe, throwing its pickup, queueing its
 * destruction and telling its field last.
 */
#include "game/gathering/Plant.hpp"

#include <cctype>

#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Harvest.hpp"

void Plant::OnCreate() {
    // An itemName of "Wheat" gives "wheat_chopping". The cast to unsigned char matters because
    // tolower is undefined for negative char values.
    milestone = itemName;
    for (char& c : milestone)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    milestone += "_chopping";
}

void Plant::OnTriggerEnter(crumb::Collider& other) {
    if (other.CompareTag("Scythe")) Cut();
}

void Plant::Cut() {
    if (cut) return;
    cut = true;
    const crumb::Vector3 at = GetTransform().Position() + crumb::Vector3::Up() * Rise;
    Harvest::ThrowPickup(itemName, at, GetRandom());
    Harvest::PlayEffect(effectName, at);
    GetScene().Destroy(GetGameObject());
    Harvest::ReportMilestone(milestone);
    if (FarmlandController* owner = field.Get()) owner->PlantCut();
}
