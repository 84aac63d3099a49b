#include "engine/camera/VirtualCamera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/Camera.hpp"
#include "engine/camera/CameraBrain.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunFrames;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct RigFixture : ::testing::Test {
    Scene scene;
    CameraBrain* brain = nullptr;
    Transform* target = nullptr;

    void SetUp() override {
        GameObject& main = scene.CreateObject("Main Camera");
        main.SetTag(Camera::MainCameraTag);
        main.AddComponent<Camera>();
        brain = &main.AddComponent<CameraBrain>();
        target = &scene.CreateObject("Target").GetTransform();
    }

    // A virtual camera standing still at `position`, looking along `euler`.
    VirtualCamera& Placed(const char* name, Vector3 position, Vector3 euler, int priority = 10) {
        GameObject& object = scene.CreateObject(name);
        object.GetTransform().SetPosition(position);
        object.GetTransform().SetEulerAngles(euler);
        auto& camera = object.AddComponent<VirtualCamera>();
        camera.Priority = priority;
        return camera;
    }

    Transform& Real() const { return brain->GetTransform(); }
};

TEST_F(RigFixture, FollowOffsetAndAimPoint) {
    target->SetPosition({5, 0, 3});
    VirtualCamera& focus = Placed("Focus", {}, {});
    focus.Follow = target;
    focus.LookAt = target;
    focus.FollowOffset = {0, 2.5f, 4.5f};
    focus.TrackedObjectOffset = {0, 2.5f, 0};
    RunFrames(scene, 1);
    ExpectNear(Real().Position(), {5, 2.5f, 7.5f});
    // Level with the aim point, so the view runs straight back along -z.
    ExpectNear(Real().Forward(), {0, 0, -1});

    // The aim offset turns with the target; a world offset does not.
    target->SetEulerAngles({0, 90, 0});
    focus.TrackedObjectOffset = {0, 0, 4.5f};
    RunFrames(scene, 1);
    ExpectNear(Real().Position(), {5, 2.5f, 7.5f});
    ExpectNear(Real().Forward(), Vector3{4.5f, -2.5f, -4.5f}.Normalized());
}

TEST_F(RigFixture, OffsetSpacesTurnWithTheTarget) {
    target->SetEulerAngles({30, 90, 0});
    struct Case {
        FollowSpace Space;
        Vector3 Expected;
    };
    const Vector3 tiltedBack = Quaternion::Euler(30, 90, 0) * Vector3{0, 0, -10};
    const Case cases[] = {{FollowSpace::World, {0, 0, -10}},
                          {FollowSpace::TargetYaw, {-10, 0, 0}},
                          {FollowSpace::Target, tiltedBack}};
    VirtualCamera& follow = Placed("Follow", {}, {});
    follow.Follow = target;
    for (const Case& c : cases) {
        follow.OffsetSpace = c.Space;
        RunFrames(scene, 1);
        ExpectNear(Real().Position(), c.Expected);
    }
}

TEST_F(RigFixture, HighestPriorityIsLiveAndLatestActivatedWinsTies) {
    VirtualCamera& a = Placed("A", {3, 0, 0}, {}, 10);
    VirtualCamera& b = Placed("B", {10, 0, 0}, {}, 20);
    brain->DefaultBlendStyle = BlendStyle::Cut;
    RunFrames(scene, 1);
    EXPECT_EQ(brain->LiveCamera(), &b);
    ExpectNear(Real().Position(), {10, 0, 0});

    b.Priority = 10;  // a tie: b was activated after a
    RunFrames(scene, 1);
    EXPECT_EQ(brain->LiveCamera(), &b);
    a.GetGameObject().SetActive(false);
    a.GetGameObject().SetActive(true);
    RunFrames(scene, 1);
    EXPECT_EQ(brain->LiveCamera(), &a);
    ExpectNear(Real().Position(), {3, 0, 0});

    a.GetGameObject().SetActive(false);
    b.GetGameObject().SetActive(false);
    RunFrames(scene, 1);
    EXPECT_EQ(brain->LiveCamera(), nullptr);
    ExpectNear(Real().Position(), {3, 0, 0});  // stays where it was
}

TEST_F(RigFixture, BlendEasesFromTheOldToTheNewCamera) {
    VirtualCamera& a = Placed("A", {0, 0, 0}, {0, 0, 0});
    RunFrames(scene, 1);
    VirtualCamera& b = Placed("B", {10, 4, 0}, {0, 90, 0});
    RunFrames(scene, 1);  // the switch is seen: the blend starts at a's pose
    EXPECT_TRUE(brain->IsBlending());
    ExpectNear(Real().Position(), {0, 0, 0});

    RunFrames(scene, 15);  // a quarter of the default second: ease in-out is slow at first
    EXPECT_LT(Real().Position().x, 2.5f);
    EXPECT_GT(Real().Position().x, 0.0f);

    RunFrames(scene, 15);  // the midpoint
    ExpectNear(Real().Position(), {5, 2, 0});
    EXPECT_NEAR(Real().EulerAngles().y, 45, 0.05f);

    RunFrames(scene, 30);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(Real().Position(), {10, 4, 0});
    EXPECT_EQ(brain->LiveCamera(), &b);
    (void)a;
}

TEST_F(RigFixture, DeactivatedSourceKeepsUpdatingDuringTheBlend) {
    // The focus-camera pattern: the follow camera is deactivated as the other goes live.
    VirtualCamera& follow = Placed("Follow", {}, {});
    follow.Follow = target;
    follow.FollowOffset = {0, 0, -10};
    RunFrames(scene, 1);
    Placed("Focus", {20, 0, -10}, {});
    follow.GetGameObject().SetActive(false);
    RunFrames(scene, 1);
    RunFrames(scene, 29);
    target->SetPosition({4, 0, 0});  // the followed object walks on
    RunFrames(scene, 1);
    ExpectNear(Real().Position(), {12, 0, -10});  // halfway between (4, 0, -10) and the focus
}

TEST_F(RigFixture, SwitchBackMidBlendStartsFromTheBlendedPose) {
    VirtualCamera& a = Placed("A", {0, 0, 0}, {});
    RunFrames(scene, 1);
    VirtualCamera& b = Placed("B", {10, 0, 0}, {});
    RunFrames(scene, 31);  // halfway to b
    ExpectNear(Real().Position(), {5, 0, 0});
    b.GetGameObject().SetActive(false);
    RunFrames(scene, 1);
    EXPECT_EQ(brain->LiveCamera(), &a);
    ExpectNear(Real().Position(), {5, 0, 0});  // no jump
    RunFrames(scene, 30);
    ExpectNear(Real().Position(), {2.5f, 0, 0});
}

TEST_F(RigFixture, PositionDampingClosesTheGapInItsTime) {
    VirtualCamera& follow = Placed("Follow", {}, {});
    follow.Follow = target;
    follow.FollowOffset = {};
    follow.PositionDamping = 1.0f;
    RunFrames(scene, 1);  // the first update after activation snaps
    ExpectNear(Real().Position(), {0, 0, 0});
    target->SetPosition({100, 0, 0});
    RunFrames(scene, 30);
    EXPECT_GT(Real().Position().x, 80);  // 90% after half the damping time
    EXPECT_LT(Real().Position().x, 95);
    RunFrames(scene, 30);
    EXPECT_NEAR(Real().Position().x, 99, 0.1f);
}

// The share of the gap a frame closes is kept from the frame before; a new damping or a frame of
// another length must give the new share at once.
TEST_F(RigFixture, DampingFollowsAChangeOfDampingOrFrameLength) {
    struct Change {
        const char* What;
        float Damping;
        float FrameTime;
    };
    for (const Change change :
         {Change{"damping", 0.25f, test::FrameTime}, Change{"frame length", 1.0f, 1.0f / 20}}) {
        SCOPED_TRACE(change.What);
        VirtualCamera& follow = Placed(change.What, {}, {});
        follow.Follow = target;
        follow.FollowOffset = {};
        follow.PositionDamping = 1.0f;
        target->SetPosition({0, 0, 0});
        RunFrames(scene, 1);  // snaps
        target->SetPosition({100, 0, 0});
        RunFrames(scene, 3);
        follow.PositionDamping = change.Damping;
        const float before = follow.GetTransform().Position().x;
        RunFrames(scene, 1, change.FrameTime);
        const float share = 1.0f - std::exp(-std::log(100.0f) * change.FrameTime / change.Damping);
        EXPECT_NEAR(follow.GetTransform().Position().x, before + (100 - before) * share, 1e-3f);
        follow.GetGameObject().SetActive(false);
    }
}

}  // namespace
}  // namespace crumb
