/*
 * Builds the scene objects that physics tests start from: Box and Sphere place an object through
 * Object and then add a collider, Ground is a fixed Box, and Body turns any of them into a moving
 * one.
 */
#include "tests/engine/physics/PhysicsFixture.hpp"

#include <algorithm>

namespace crumb::test {

int Recorder::Count(const std::string& event) const {
    // Only whole strings match, so "TriggerExit" alone counts nothing without the other collider's
    // name.
    return static_cast<int>(std::count(Events.begin(), Events.end(), event));
}

GameObject& PhysicsFixture::Object(const std::string& name, Vector3 position, Transform* parent) {
    GameObject& object = scene.CreateObject(name, parent);
    // The position is in world space even under a parent, so a child at z = 2 of a cart at z = 5
    // stands at 2, not 7.
    object.GetTransform().SetPosition(position);
    return object;
}

GameObject& PhysicsFixture::Box(const std::string& name, Vector3 position, Vector3 size,
                                bool trigger) {
    GameObject& object = Object(name, position);
    auto& box = object.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return object;
}

GameObject& PhysicsFixture::Sphere(const std::string& name, Vector3 position, float radius,
                                   bool trigger) {
    GameObject& object = Object(name, position);
    auto& sphere = object.AddComponent<SphereCollider>();
    sphere.SetRadius(radius);
    sphere.SetIsTrigger(trigger);
    return object;
}

GameObject& PhysicsFixture::Ground() {
    // Centred half its height down: -0.5 + 1 / 2 = 0.
    return Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
}

Rigidbody& PhysicsFixture::Body(GameObject& object, bool gravity) {
    auto& body = object.AddComponent<Rigidbody>();
    body.SetUseGravity(gravity);
    return body;
}

}  // namespace crumb::test
