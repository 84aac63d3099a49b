#pragma once
// A scene with a physics world, stepped one fixed step per frame, and a component that writes
// down the notices it gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Physics.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb::test {

struct Recorder : Component {
    std::vector<std::string> Events;  // "TriggerEnter Plant", "CollisionExit Ground", ...
    std::vector<Collision> Collisions;

    void OnTriggerEnter(Collider& other) override {
        Events.push_back("TriggerEnter " + other.Name());
    }
    void OnTriggerExit(Collider& other) override {
        Events.push_back("TriggerExit " + other.Name());
    }
    void OnCollisionEnter(Collision& c) override {
        Events.push_back("CollisionEnter " + c.Other->Name());
        Collisions.push_back(c);
    }
    void OnCollisionExit(Collision& c) override {
        Events.push_back("CollisionExit " + c.Other->Name());
    }
    int Count(const std::string& event) const;
};

class PhysicsFixture : public ::testing::Test {
protected:
    // The scene's fixed step, for expectations; RunPhysicsSteps runs one a frame.
    static constexpr float Step = 0.02f;

    GameObject& Object(const std::string& name, Vector3 position, Transform* parent = nullptr);
    // A box collider (static unless a body is added) at `position`.
    GameObject& Box(const std::string& name, Vector3 position, Vector3 size, bool trigger = false);
    GameObject& Sphere(const std::string& name, Vector3 position, float radius,
                       bool trigger = false);
    // The top face of a 40 x 1 x 40 static box lies at y = 0.
    GameObject& Ground();
    Rigidbody& Body(GameObject& object, bool gravity = true);
    // Runs until `done` holds or `maxSteps` have passed; returns the steps run.
    template <class F>
    int RunUntil(F&& done, int maxSteps) {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return i;
            RunPhysicsSteps(scene, 1);
        }
        return maxSteps;
    }
    PhysicsWorld& World() { return scene.Service<PhysicsWorld>(); }

    Scene scene;
};

}  // namespace crumb::test
