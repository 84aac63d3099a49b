/*
 * Each update either advances an angle laid over the rotation stored at creation or, once the
 * parent's item no longer flies, puts that rotation back.
 */
#include "game/player/FlightSpin.hpp"

#include <cmath>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"
#include "engine/time/Time.hpp"
#include "game/items/Item.hpp"

void FlightSpin::OnCreate() {
    rest = GetTransform().LocalRotation();
}

bool FlightSpin::ItemFlying() {
    if (GetScene().HierarchyChangedSince(itemFoundAt)) {
        const crumb::Transform* parent = GetTransform().Parent();
        item = parent ? parent->GetGameObject().GetComponent<Item>() : nullptr;
    }
    const Item* found = item.Get();
    return found && found->Flying();
}

void FlightSpin::OnUpdate() {
    if (!ItemFlying()) {
        if (angle != 0) Straighten();
        return;
    }
    // At 540 degrees per second a 0.02 s frame adds 10.8 degrees; the wrap turns 365 into 5, so
    // precision holds.
    angle = std::fmod(angle + DegreesPerSecond * GetTime().DeltaTime(), 360.0f);
    GetTransform().SetLocalRotation(crumb::Quaternion::Euler({0, angle, 0}) * rest);
}

void FlightSpin::OnDisable() {
    Straighten();
}

void FlightSpin::Straighten() {
    angle = 0;
    GetTransform().SetLocalRotation(rest);
}
