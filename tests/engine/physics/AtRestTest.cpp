// What the world leaves at rest, read off the Bullet objects behind the colliders.
#include <gtest/gtest.h>

#include "engine/physics/BulletInternal.hpp"
#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

using AtRest = PhysicsFixture;

// Ignoring and unignoring wakes the body, which is all a pair needs to be looked at again; the
// static side stays at rest, else Bullet would move its bounds every step for the rest of play.
TEST_F(AtRest, IgnoringATouchLeavesTheStaticSideAtRest) {
    GameObject& ground = Ground();
    GameObject& box = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Rigidbody& body = Body(box);
    Collider& crate = *box.GetComponent<Collider>();
    Collider& floor = *ground.GetComponent<Collider>();
    RunPhysicsSteps(scene, 200);
    ASSERT_TRUE(body.IsSleeping());
    const btCollisionObject& floorObject = *PhysicsWorldImpl::Of(scene).StateOf(floor).Object;
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "ignoring" : "unignoring");
        Physics::IgnoreCollision(crate, floor, ignore);
        EXPECT_FALSE(body.IsSleeping());
        RunPhysicsSteps(scene, 10);
        EXPECT_FALSE(floorObject.isActive());
        if (ignore) {
            EXPECT_LT(box.GetTransform().Position().y, 0.4f) << "the crate did not fall";
        }
    }
}

}  // namespace
}  // namespace crumb::test
