/*
 * Drives an Animator through a live scene, one fixed frame at a time, and compares its state,
 * normalized time and root motion with values worked out by hand from the controller text below.
 * The fixture builds the scene, an object and its animator anew for each test. A test sets
 * parameters, runs frames, then reads the result from the animator, the transform or a recorder
 * component that receives the root motion. Expected values depend on frame counts, so a change to
 * a state's length or velocity in the text shifts many of them.
 */
#include <gtest/gtest.h>

#include "engine/animation/Animator.hpp"
#include "engine/animation/AnimatorSystem.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunFrames;

// The expected values count 60 frames of RunFrames as one second, so this must match the step used
// there.
constexpr float Frame = 1.0f / 60.0f;

// Idle (2 s, still) and Walk (1 s, 2 m/s forward); Walk while "Go"; Hop after Walk has played
// once while "Speed" > 0.5.
constexpr const char* TestController = R"({
  "parameters": [
    {"name": "Go", "type": "bool"},
    {"name": "Speed", "type": "float"},
    {"name": "Busy", "type": "bool"}
  ],
  "layers": [
    {"name": "Base", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "length": 2.0},
       {"name": "Walk", "length": 1.0, "velocity": [0, 0, 2], "turnSpeed": 30},
       {"name": "Hop", "length": 0.5, "loop": false, "velocity": [0, 1, 0]}
     ],
     "transitions": [
       {"from": "Idle", "to": "Walk", "when": [{"parameter": "Go", "equals": true}]},
       {"from": "Walk", "to": "Idle", "when": [{"parameter": "Go", "equals": false}]},
       {"from": "Walk", "to": "Hop", "exitTime": 1.0, "when": [{"parameter": "Speed", "greater": 0.5}]}
     ]},
    {"name": "Upper", "states": [
       {"name": "Rest", "length": 1.0},
       {"name": "Work", "length": 1.0, "velocity": [5, 0, 0]}
     ],
     "transitions": [
       {"from": "*", "to": "Work", "when": [{"parameter": "Busy", "equals": true}]}
     ]}
  ]
})";

// Sums up the root motion it is handed and leaves the transform alone, so while it is enabled the
// object stays where it is and Moved shows what the animator would have applied.
struct MoveRecorder : Component, RootMotionHandler {
    Vector3 Moved;
    Vector3 LastVelocity;
    int Calls = 0;
    void OnAnimatorMove(Animator& animator) override {
        Moved += animator.DeltaPosition();
        LastVelocity = animator.Velocity();
        ++Calls;
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    Animator& MakeAnimator(GameObject& object) {
        auto& animator = object.AddComponent<Animator>();
        // The controller is shared as const: playback state belongs to the animator and not to the
        // parsed data.
        animator.SetController(std::make_shared<const AnimatorController>(
            AnimatorController::Parse(TestController, "test.controller.json")));
        return animator;
    }
    Scene scene;
    // Members are initialised in the order they are declared, so scene must stay above object, and
    // object above animator.
    GameObject& object = scene.CreateObject("Walker");
    Animator& animator = MakeAnimator(object);
};

TEST_F(AnimatorTest, DampedFloatApproachesTargetWithoutOvershoot) {
    struct Case {
        float From, To;
    };
    // One rising case, one falling case, and one that starts on its target and must stay there.
    for (Case c : {Case{0, 1}, Case{1, -1}, Case{0.3f, 0.3f}}) {
        animator.SetFloat("Speed", c.From);
        float previous = c.From;
        for (int i = 0; i < 60; ++i) {
            // The damped overload moves part of the way per call. Sixty calls make one second, ten
            // times the damping time of 0.1 s, which is why the value has settled to within 0.001
            // afterwards.
            animator.SetFloat("Speed", c.To, 0.1f, Frame);
            const float now = animator.GetFloat("Speed");
            // Monotonic towards the target and never beyond it.
            EXPECT_LE(std::fabs(c.To - now), std::fabs(c.To - previous) + 1e-6f);
            // The sign lets one check serve both directions: from 1 to -1 the factor is -1, so a
            // value of -1.1 would give 0.1 and fail.
            EXPECT_LE((now - c.To) * (c.From < c.To ? 1 : -1), 1e-6f);
            previous = now;
        }
        EXPECT_NEAR(animator.GetFloat("Speed"), c.To, 1e-3f) << c.From << " -> " << c.To;
    }
    // About the damping time: well short of the target after one frame, most of the way
    // after 0.1 s.
    animator.SetFloat("Speed", 0.0f);
    animator.SetFloat("Speed", 1.0f, 0.1f, Frame);
    EXPECT_LT(animator.GetFloat("Speed"), 0.3f);
    // Starts at 1 because one damped step is already done; six steps make 0.1 s.
    for (int i = 1; i < 6; ++i)
        animator.SetFloat("Speed", 1.0f, 0.1f, Frame);
    EXPECT_GT(animator.GetFloat("Speed"), 0.5f);
}

TEST_F(AnimatorTest, BoolTransitionSwitchesStateAndRestartsTime) {
    RunFrames(scene, 60);
    ASSERT_TRUE(animator.GetCurrentStateInfo(0).IsName("Idle"));
    // One second of the two-second Idle is 0.5.
    EXPECT_NEAR(animator.GetCurrentStateInfo(0).NormalizedTime, 0.5f, 1e-3f);

    animator.SetBool("Go", true);
    RunFrames(scene, 1);
    AnimatorStateInfo info = animator.GetCurrentStateInfo(0);
    EXPECT_TRUE(info.IsName("Walk"));
    EXPECT_FALSE(info.IsName("Idle"));
    // The switch and the first advance happen in the same frame, so Walk has already played one
    // frame when it is first seen.
    EXPECT_NEAR(info.NormalizedTime, Frame / 1.0f, 1e-4f);

    animator.SetBool("Go", false);
    RunFrames(scene, 1);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Idle"));
    // The same single frame counts half as much here, since Idle is twice as long as Walk.
    EXPECT_NEAR(animator.GetCurrentStateInfo(0).NormalizedTime, Frame / 2.0f, 1e-4f);
}

TEST_F(AnimatorTest, ExitTimeHoldsATransitionBackUntilTheStateHasPlayedThrough) {
    animator.SetBool("Go", true);
    animator.SetFloat("Speed", 1.0f);
    // Walk is entered and advanced in the first frame, so it stands at 59/60, just short of
    // exitTime 1.0.
    RunFrames(scene, 59);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Walk"));
    // A few frames past the boundary absorb rounding, yet stay well inside Hop's 30 frames.
    RunFrames(scene, 3);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Hop"));

    // A float condition that does not hold keeps the state however long it plays.
    animator.Play("Walk");
    // Go is still true, so the way back to Idle is closed as well. The 180 frames take Walk past
    // its exit time three times over.
    animator.SetFloat("Speed", 0.2f);
    RunFrames(scene, 180);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Walk"));
}

TEST_F(AnimatorTest, PlaybackSpeedScalesNormalizedTimeAndRootMotion) {
    auto& recorder = object.AddComponent<MoveRecorder>();
    animator.SetBool("Go", true);
    // animator.Speed is the playback rate and has nothing to do with the controller parameter
    // "Speed", which is left unset here so that Hop is not entered.
    for (float speed : {0.5f, 1.0f, 2.0f}) {
        recorder.Moved = {};
        animator.Play("Walk");
        animator.Speed = speed;
        // Half a second at speed 2 plays one second of Walk: normalized time 1.0 and 2 m. At speed
        // 0.5 it is 0.25 and 0.5 m.
        RunFrames(scene, 30);
        EXPECT_NEAR(animator.GetCurrentStateInfo(0).NormalizedTime, 0.5f * speed, 1e-3f);
        // Walk also turns by 30 degrees per second, but the recorder never turns the object, so
        // the path stays straight along z.
        EXPECT_NEAR(recorder.Moved.z, 2.0f * 0.5f * speed, 1e-3f);
    }
}

TEST_F(AnimatorTest, RootMotionGoesToTheHandlerInsteadOfTheTransform) {
    auto& recorder = object.AddComponent<MoveRecorder>();
    animator.ApplyRootMotion = true;
    object.GetTransform().SetEulerAngles({0, 90, 0});  // forward is now world +x
    animator.SetBool("Go", true);
    RunFrames(scene, 60);

    // ApplyRootMotion is on, yet an enabled handler takes precedence and the transform must not
    // change at all.
    EXPECT_TRUE(Vector3::Approximately(object.GetTransform().Position(), Vector3::Zero()));
    EXPECT_TRUE(
        Quaternion::Approximately(object.GetTransform().Rotation(), Quaternion::Euler(0, 90, 0)));
    EXPECT_EQ(recorder.Calls, 60);
    // The delta arrives in world space: 2 m/s forward for one second, turned by the yaw of 90
    // degrees, is 2 m along x.
    EXPECT_TRUE(Vector3::Approximately(recorder.Moved, {2, 0, 0}, 1e-3f)) << recorder.Moved.x;
    EXPECT_TRUE(Vector3::Approximately(recorder.LastVelocity, {2, 0, 0}, 1e-3f));

    // A disabled handler hands root motion back to the animator.
    recorder.SetEnabled(false);
    // A 1 m arc over 15 degrees has a radius of about 3.82 m, and its chord is 2 * 3.82 * sin(7.5
    // degrees), or about 0.997 m.
    RunFrames(scene, 30);
    // One metre of arc while turning 15 degrees.
    EXPECT_NEAR(Vector3::Distance(object.GetTransform().Position(), Vector3::Zero()), 0.997f,
                2e-3f);
    EXPECT_EQ(recorder.Calls, 60);
}

TEST_F(AnimatorTest, RootMotionMovesAndTurnsTheObjectOnlyWhenApplied) {
    animator.SetBool("Go", true);
    RunFrames(scene, 30);
    EXPECT_EQ(object.GetTransform().Position(), Vector3::Zero());
    // The delta is still computed for callers to read when it is not applied; it covers the last
    // frame and not the whole run.
    EXPECT_NEAR(animator.DeltaPosition().z, 2.0f * Frame, 1e-5f);

    animator.ApplyRootMotion = true;
    RunFrames(scene, 60);
    // 30 deg/s for one second, walking a quarter-circle's worth of arc at 2 m/s.
    EXPECT_NEAR(object.GetTransform().EulerAngles().y, 30.0f, 0.05f);
    // The 2 m arc over 30 degrees has a chord of about 1.98 m. Its sideways part is 3.82 * (1 -
    // cos(30 degrees)), about 0.51 m, which the next check bounds from below.
    EXPECT_NEAR(Vector3::Distance(object.GetTransform().Position(), Vector3::Zero()), 1.98f, 0.02f);
    EXPECT_GT(object.GetTransform().Position().x, 0.4f);  // turned right while walking
}

TEST_F(AnimatorTest, AHandlerAddedOrDestroyedInPlayTakesOrHandsBackTheRootMotion) {
    animator.ApplyRootMotion = true;
    animator.SetBool("Go", true);
    RunFrames(scene, 1);
    const Vector3 applied = object.GetTransform().Position();
    EXPECT_GT(applied.z, 0.0f);

    // The animator has learnt that its object has no handler; a new one must still be found.
    auto& recorder = object.AddComponent<MoveRecorder>();
    RunFrames(scene, 2);
    EXPECT_EQ(recorder.Calls, 2);
    // Exact equality holds because the recorder takes both frames' motion and the transform is not
    // written.
    EXPECT_EQ(object.GetTransform().Position(), applied);

    scene.Destroy(recorder);
    RunFrames(scene, 2);
    // Asks just for progress beyond the old position, so it does not matter in which of the two
    // frames the animator takes over again.
    EXPECT_GT(object.GetTransform().Position().z, applied.z);
}

TEST_F(AnimatorTest, BlendAndTurnParametersSteerTheRootMotionAsTheyChange) {
    animator.SetController(std::make_shared<const AnimatorController>(AnimatorController::Parse(
        R"({"parameters": [{"name": "Forward", "type": "float"}, {"name": "Turn", "type": "float"}],
            "layers": [{"name": "Base", "states": [{"name": "Move",
              "blend": {"parameter": "Forward", "motions": [
                {"threshold": 0, "length": 2}, {"threshold": 1, "length": 1, "velocity": [0, 0, 2]}]},
              "turn": {"parameter": "Turn", "degreesPerSecond": 90}}]}]})",
        "blend.controller.json")));
    struct Case {
        float Forward, Turn;
        float Step, TurnPerSecond, Length;
    };
    // Forward 0.5 lies midway between the thresholds, so length is (2 + 1) / 2 = 1.5 s and speed
    // (0 + 2) / 2 = 1 m/s; a motion without a velocity counts as still. Turn scales
    // degreesPerSecond, so -1 gives -90.
    for (Case c : {Case{0.0f, 0.0f, 0.0f, 0.0f, 2.0f}, Case{0.5f, 0.0f, 1.0f, 0.0f, 1.5f},
                   Case{1.0f, -1.0f, 2.0f, -90.0f, 1.0f}}) {
        animator.SetFloat("Forward", c.Forward);
        animator.SetFloat("Turn", c.Turn);
        RunFrames(scene, 1);
        EXPECT_NEAR(animator.DeltaPosition().z, c.Step * Frame, 1e-6f) << c.Forward;
        EXPECT_NEAR(animator.GetCurrentStateInfo(0).Length, c.Length, 1e-6f) << c.Forward;
        // Quaternion::Angle has no sign, so this checks how far the object turned and not which
        // way.
        const float turned = Quaternion::Angle(animator.DeltaRotation(), Quaternion::Identity());
        EXPECT_NEAR(turned, std::fabs(c.TurnPerSecond) * Frame, 1e-3f) << c.Turn;
    }
}

TEST_F(AnimatorTest, OnlyTheBaseLayerMovesTheRoot) {
    animator.ApplyRootMotion = true;
    animator.SetBool("Busy", true);
    RunFrames(scene, 30);
    EXPECT_TRUE(animator.GetCurrentStateInfo(1).IsName("Work"));
    // The "*" transition still holds in each of these frames; a value of 0.5 after 30 frames shows
    // that it does not restart the state it leads to.
    EXPECT_NEAR(animator.GetCurrentStateInfo(1).NormalizedTime, 0.5f, 1e-3f);
    // Work's 5 m/s would have carried the object 2.5 m by now.
    EXPECT_EQ(object.GetTransform().Position(), Vector3::Zero());
    // An index past the last layer gives an info with a null State and does not throw.
    EXPECT_EQ(animator.GetCurrentStateInfo(2).State, nullptr);
}

TEST_F(AnimatorTest, ANonLoopingStateStopsMovingTheRootAtItsEnd) {
    animator.ApplyRootMotion = true;
    animator.Play("Hop");
    RunFrames(scene, 60);
    // Hop rises 1 m/s for its 0.5 s and then adds nothing, while normalized time runs on to about
    // 2 in the full second.
    EXPECT_NEAR(object.GetTransform().Position().y, 0.5f, 1e-3f);
    EXPECT_GT(animator.GetCurrentStateInfo(0).NormalizedTime, 1.9f);
}

TEST_F(AnimatorTest, PhysicsModeUpdatesOncePerPhysicsStep) {
    auto& recorder = object.AddComponent<MoveRecorder>();
    animator.UpdateMode = AnimatorUpdateMode::AnimatePhysics;
    animator.SetBool("Go", true);
    scene.RunFrame(0.1f);  // five fixed steps of 0.02 s
    EXPECT_EQ(recorder.Calls, 5);
    // Five steps of 0.02 s at 2 m/s make 0.2 m, the same distance as one 0.1 s frame would give.
    EXPECT_NEAR(recorder.Moved.z, 0.2f, 1e-4f);
    animator.UpdateMode = AnimatorUpdateMode::Normal;
    scene.RunFrame(0.1f);
    // Back in normal mode the five physics steps of this frame no longer count, and the frame
    // itself adds one call.
    EXPECT_EQ(recorder.Calls, 6);
}

TEST_F(AnimatorTest, InactiveAnimatorsDoNotAdvance) {
    object.SetActive(false);
    RunFrames(scene, 30);
    object.SetActive(true);
    // Read before another frame runs: reactivating must not make up for the time missed.
    EXPECT_EQ(animator.GetCurrentStateInfo(0).NormalizedTime, 0.0f);
}

TEST_F(AnimatorTest, UndeclaredParametersAreRefusedByName) {
    EXPECT_THROW(animator.SetBool("Jump", true), std::invalid_argument);
    try {
        animator.SetFloat("Go", 1.0f);  // a bool, not a float
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\"Go\""), std::string::npos) << e.what();
        // The name given to Parse has to reach messages raised later, by setters.
        EXPECT_NE(std::string(e.what()).find("test.controller.json"), std::string::npos);
    }
    // Without a controller there is nothing to drive: setters do nothing.
    auto& bare = scene.CreateObject("Bare").AddComponent<Animator>();
    bare.SetBool("Anything", true);
    EXPECT_FALSE(bare.GetBool("Anything"));
}

}  // namespace
}  // namespace crumb
