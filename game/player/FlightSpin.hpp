#pragma once
// Turns a pickup's model about the vertical while its pickup flies to the HUD, so a good on its
// way reads as picked up; once it lands (and its pickup goes back to the pool) the model turns
// back to its own rotation. Sits on the
// model, a child of the object carrying the Item.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

class Item;

class FlightSpin : public crumb::Component {
public:
    float DegreesPerSecond = 540.0f;

    template <class V>
    void Reflect(V& v) {
        v("DegreesPerSecond", DegreesPerSecond);
    }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDisable() override;

private:
    bool ItemFlying();
    void Straighten();

    crumb::Quaternion rest;
    float angle = 0;
    // The parent's item, found again whenever the scene's make-up changed (an item added or
    // taken away, the model moved to another parent).
    crumb::Ref<Item> item;
    uint64_t itemFoundAt = 0;
};
