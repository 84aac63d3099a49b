#pragma once
// A pickup worth one unit of a good. Handed out by the pool, it falls under physics, then flies
// at 20 units per second to the point in front of the camera where its panel's icon is drawn,
// and adds its unit to the player's inventory on arrival.

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "game/items/IPooledObject.hpp"

namespace crumb {
class Camera;
class Rigidbody;
}  // namespace crumb

class SidePanel;

class Item : public crumb::Component, public IPooledObject {
public:
    static constexpr float Speed = 20.0f;
    // From this far away the player gets the unit at once, without a flight.
    static constexpr float ReachDistance = 15.0f;
    static constexpr float GoalDepth = 10.0f;  // in front of the camera, at the icon
    static constexpr float MinFallTime = 1.0f;
    static constexpr float MaxFallTime = 1.6f;

    template <class V>
    void Reflect(V& v) {
        v("itemName", itemName);
        v("targetRotation", targetRotation);
        v("Kinematic", Kinematic);
    }

    // True: it waits for its spawner's Move(); false: it flies 1 to 1.6 s after a hand-out.
    bool Kinematic = false;

    // Starts a new life; a unit of the previous one that had not arrived is counted now.
    void OnObjectSpawn() override;
    // Releases the pickup to fly to its panel; without a panel its unit is counted at once.
    void Move();

    const std::string& ItemName() const { return itemName; }
    // Handed out, not yet arrived: its unit will reach the inventory.
    bool OnTheWay() const;
    bool Flying() const { return move; }

    void OnCreate() override;
    void OnFixedUpdate() override;

private:
    void SetSolid(bool solid);
    void Fly(const crumb::Transform& icon);
    void Arrive();
    void Count() const;

    std::string itemName;
    std::string panelName;
    crumb::Vector3 targetRotation;
    crumb::Ref<crumb::Camera> cam;
    crumb::Ref<SidePanel> panel;
    crumb::Ref<crumb::Rigidbody> rb;
    bool move = false;
    bool pending = false;
};
