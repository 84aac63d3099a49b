#pragma once
// One plant of a field. The scythe's touch cuts it: its goods jump out of the ground as a
// pickup of the pool `itemName`, an effect of the pool `effectName` plays, and the plant goes,
// telling its field.

#include <string_view>

#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {
class Collider;
}

class FarmlandController;

class Plant : public crumb::Component {
public:
    static constexpr float Rise = 0.5f;  // above the plant's foot, where its goods appear

    template <class V>
    void Reflect(V& v) {
        v("itemName", itemName);
        v("effectName", effectName);
    }

    std::string_view ItemName() const { return itemName; }
    // The field it grows on, told of every cut; set by the field when it plants it.
    void SetField(FarmlandController& owner) { field = &owner; }
    bool IsCut() const { return cut; }

    void OnCreate() override;
    void OnTriggerEnter(crumb::Collider& other) override;

private:
    void Cut();

    // From the scene's small blocks: fields are copied with each plant a field sows in play.
    crumb::PooledString itemName;
    crumb::PooledString effectName;
    crumb::PooledString milestone;
    crumb::Ref<FarmlandController> field;
    // Destroying waits for the end of the frame: a second touch before then gives nothing.
    bool cut = false;
};
