// The world follows only the transforms that changed: whatever moved a collider's transform, its
// own write, a parent's, a new parent, is in the world after the next step, and again after the
// next change.
#include <functional>

#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

using Following = PhysicsFixture;

// What the ray along +z from the origin meets first, or "nothing".
std::string FirstOnTheRay(float& distance) {
    RaycastHit hit;
    if (!Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit)) return "nothing";
    distance = hit.Distance;
    return hit.HitCollider->Name();
}

class FollowingCases;
using Changes = std::pair<std::function<void()>, std::function<void()>>;

struct FollowCase {
    const char* Name;
    // Builds the scene with "Target" off the ray; returns the change that puts it on the ray at
    // `Distance` and the one that takes it off again.
    std::function<Changes(FollowingCases&)> Build;
    float Distance = 4.5f;
};

void PrintTo(const FollowCase& c, std::ostream* out) {
    *out << c.Name;
}

class FollowingCases : public PhysicsFixture, public ::testing::WithParamInterface<FollowCase> {
public:
    using PhysicsFixture::Body;
    using PhysicsFixture::Box;
    using PhysicsFixture::Object;
};

TEST_P(FollowingCases, AChangedTransformIsInTheWorldAfterTheNextStep) {
    auto [on, off] = GetParam().Build(*this);
    // Steps with nothing changing first, so that the change is the only thing to follow.
    RunPhysicsSteps(scene, 3);
    float distance = 0;
    ASSERT_EQ(FirstOnTheRay(distance), "nothing");
    for (int round = 0; round < 2; ++round) {
        on();
        RunPhysicsSteps(scene, 1);
        ASSERT_EQ(FirstOnTheRay(distance), "Target") << "round " << round;
        EXPECT_NEAR(distance, GetParam().Distance, 1e-3f) << "round " << round;
        RunPhysicsSteps(scene, 2);
        off();
        RunPhysicsSteps(scene, 1);
        EXPECT_EQ(FirstOnTheRay(distance), "nothing") << "round " << round;
    }
}

// Moves `t` onto the ray and off it again.
Changes Between(Transform& t, Vector3 on, Vector3 off) {
    return {[&t, on] { t.SetPosition(on); }, [&t, off] { t.SetPosition(off); }};
}

// "Target", a unit box at (5, 0, 5), under `parent`.
Transform& TargetUnder(FollowingCases& fx, Transform& parent) {
    Transform& t = fx.Object("Target", {5, 0, 5}, &parent).GetTransform();
    t.GetGameObject().AddComponent<BoxCollider>();
    return t;
}

Transform& KinematicCart(FollowingCases& fx) {
    GameObject& cart = fx.Object("Cart", {5, 0, 0});
    fx.Body(cart, false).SetIsKinematic(true);
    return cart.GetTransform();
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, FollowingCases,
    ::testing::Values(
        FollowCase{"Moved",
                   [](FollowingCases& fx) {
                       Transform& t = fx.Box("Target", {5, 0, 5}, {1, 1, 1}).GetTransform();
                       return Between(t, {0, 0, 5}, {5, 0, 5});
                   }},
        // A long thin bar beside the ray, turned across it about its middle.
        FollowCase{
            "Rotated",
            [](FollowingCases& fx) {
                Transform& t = fx.Box("Target", {1.5f, 0, 5}, {0.2f, 0.2f, 4}).GetTransform();
                return Changes{[&t] {
                                   t.SetRotation(Quaternion::Euler({0, 90, 0}));
                               },
                               [&t] { t.SetRotation(Quaternion::Identity()); }};
            },
            4.9f},
        // A small box beside the ray that grows over it: the shape is rebuilt at the new scale.
        FollowCase{
            "Scaled",
            [](FollowingCases& fx) {
                Transform& t = fx.Box("Target", {1, 0, 5}, {0.2f, 0.2f, 0.2f}).GetTransform();
                return Changes{[&t] {
                                   t.SetLocalScale({12, 12, 12});
                               },
                               [&t] {
                                   t.SetLocalScale({1, 1, 1});
                               }};
            },
            3.8f},
        FollowCase{"MovedByItsParent",
                   [](FollowingCases& fx) {
                       Transform& parent = fx.Object("Parent", {5, 0, 0}).GetTransform();
                       TargetUnder(fx, parent);
                       return Between(parent, {0, 0, 0}, {5, 0, 0});
                   }},
        FollowCase{"MovedByItsGrandparent",
                   [](FollowingCases& fx) {
                       Transform& top = fx.Object("Top", {5, 0, 0}).GetTransform();
                       TargetUnder(fx, fx.Object("Middle", {5, 0, 0}, &top).GetTransform());
                       return Between(top, {0, 0, 0}, {5, 0, 0});
                   }},
        // Keeping its local pose under a parent that stands elsewhere.
        FollowCase{"Reparented",
                   [](FollowingCases& fx) {
                       Transform& left = fx.Object("Left", {-5, 0, 0}).GetTransform();
                       Transform& right = fx.Object("Right", {0, 0, 0}).GetTransform();
                       Transform& t = TargetUnder(fx, right);
                       return Changes{[&t, &left] { t.SetParent(&left, false); },
                                      [&t, &right] { t.SetParent(&right, false); }};
                   }},
        // A child collider of a kinematic body moved on its own, the body standing still.
        FollowCase{"MovedInItsBody",
                   [](FollowingCases& fx) {
                       Transform& t = TargetUnder(fx, KinematicCart(fx));
                       return Between(t, {0, 0, 5}, {5, 0, 5});
                   }},
        FollowCase{"BodyMovedWithItsChild",
                   [](FollowingCases& fx) {
                       Transform& cart = KinematicCart(fx);
                       TargetUnder(fx, cart);
                       return Between(cart, {0, 0, 0}, {5, 0, 0});
                   }},
        // Physics writes a falling body back every step: the game's move after that still
        // counts, for the body and for a collider moved within it.
        FollowCase{"FallingBodyMoved",
                   [](FollowingCases& fx) {
                       GameObject& target = fx.Box("Target", {5, 0, 5}, {1, 1, 1});
                       fx.Body(target);
                       return Between(target.GetTransform(), {0, 0, 5}, {5, 0, 5});
                   }},
        // Woken by the move: the step then takes its bounds from where it was put.
        FollowCase{"SleepingBodyMoved",
                   [](FollowingCases& fx) {
                       GameObject& target = fx.Box("Target", {5, 0, 5}, {1, 1, 1});
                       Rigidbody& body = fx.Body(target, false);
                       body.Sleep();
                       Transform& t = target.GetTransform();
                       return Changes{[&t] {
                                          t.SetPosition({0, 0, 5});
                                      },
                                      [&t, &body] {
                                          body.Sleep();
                                          t.SetPosition({5, 0, 5});
                                      }};
                   }},
        FollowCase{"MovedInAFallingBody",
                   [](FollowingCases& fx) {
                       GameObject& cart = fx.Object("Cart", {5, 0, 0});
                       fx.Body(cart);
                       Transform& t = TargetUnder(fx, cart.GetTransform());
                       return Between(t, {0, 0, 5}, {5, 0, 5});
                   }},
        FollowCase{"BodyMovedByMovePosition",
                   [](FollowingCases& fx) {
                       Rigidbody& body = fx.Body(fx.Box("Target", {5, 0, 5}, {1, 1, 1}), false);
                       body.SetIsKinematic(true);
                       return Changes{[&body] {
                                          body.MovePosition({0, 0, 5});
                                      },
                                      [&body] {
                                          body.MovePosition({5, 0, 5});
                                      }};
                   }}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return info.param.Name; });

// A moved collider whose object is switched off meanwhile comes back where it was moved to.
TEST_F(Following, AColliderMovedWhileOffComesBackWhereItWasMoved) {
    GameObject& target = Box("Target", {5, 0, 5}, {1, 1, 1});
    RunPhysicsSteps(scene, 2);
    target.SetActive(false);
    target.GetTransform().SetPosition({0, 0, 5});
    RunPhysicsSteps(scene, 2);
    target.SetActive(true);
    RunPhysicsSteps(scene, 1);
    float distance = 0;
    EXPECT_EQ(FirstOnTheRay(distance), "Target");
}

// Physics writes back the bodies awake after a step, which include those the step itself woke:
// a crate asleep on the ground that a ball strikes moves in that very step, and its transform
// is where the world has it after every step, the first one too.
TEST_F(Following, ABodyTheStepWakesIsWrittenBackInThatStep) {
    Ground();
    GameObject& crate = Box("Crate", {0, 0.5f, 5}, {1, 1, 1});
    Rigidbody& resting = Body(crate);
    resting.SetConstraints(FreezeRotation);
    ASSERT_LT(RunUntil([&] { return resting.IsSleeping(); }, 1000), 1000);
    // Already touching the crate's near face, so the strike lands in the first step.
    GameObject& ball = Sphere("Ball", {0, 0.5f, 4.02f}, 0.5f);
    Body(ball, false).SetVelocity({0, 0, 6});
    const float start = crate.GetTransform().Position().z;
    for (int step = 0; step < 5; ++step) {
        RunPhysicsSteps(scene, 1);
        // The ray from beyond the crate meets its far face where the world has it.
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 0.5f, 10}, Vector3::Back(), 20, hit));
        ASSERT_EQ(hit.HitCollider->Name(), "Crate");
        const float worldZ = 10 - hit.Distance - 0.5f;
        EXPECT_NEAR(crate.GetTransform().Position().z, worldZ, 1e-4f) << "step " << step;
        if (step == 0) {
            EXPECT_GT(worldZ, start + 1e-4f) << "the strike did not move the crate";
        }
    }
}

}  // namespace
}  // namespace crumb::test
