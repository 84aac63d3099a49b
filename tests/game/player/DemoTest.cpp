/*
 * Drives the demo's free mover and orbit camera through queued input and checks where they end up.
 * Both components keep a wanted value that input changes at once, and the transform trails it over
 * the following frames, so the tests look at the wanted value and the transform separately. Build
 * must run first in the fixture tests, since it creates the objects and starts the scene. The last
 * tests load scenes from JSON instead, one from the demo's own file and others that must be
 * refused with a message naming the problem.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "game/player/demo/CameraController.hpp"
#include "game/player/demo/PlayerController.hpp"
#include "tests/game/player/SceneTestSupport.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

using crumb::MouseButton;
using crumb::Quaternion;
using crumb::Vector2;
using crumb::Vector3;
using crumb::test::RunFrames;
using player_test::Near;

constexpr float Frame = 1.0f / 60;

// A showcase set-up: the free mover first (so it is created before the camera it looks up),
// then the dolly with the main camera 7 units behind it on its local z.
class DemoTest : public testing::Test {
protected:
    // The dolly's angles also set the camera's view, as the camera is its child with no rotation
    // of its own. Without withOrbit the orbit pointer stays null and the dolly keeps these angles,
    // which gives the mover tests a fixed direction to steer by.
    void Build(Vector3 dollyEuler, bool withOrbit) {
        scene.BeginBatch();
        mover = &scene.CreateObject("Mover").GetTransform();
        auto& freeMover = mover->GetGameObject().AddComponent<Verdure::PlayerController>();
        freeMover.playerTransform = mover;
        this->freeMover = &freeMover;

        crumb::GameObject& dollyObject = scene.CreateObject("Dolly");
        dolly = &dollyObject.GetTransform();
        dolly->SetPosition({0, 0.5f, 0});
        dolly->SetEulerAngles(dollyEuler);
        crumb::GameObject& cameraObject = scene.CreateObject("Main Camera", dolly);
        cameraObject.SetTag(crumb::Camera::MainCameraTag);
        cameraObject.AddComponent<crumb::Camera>();
        camera = &cameraObject.GetTransform();
        camera->SetLocalPosition({0, 0, -7});
        if (withOrbit) orbit = &dollyObject.AddComponent<Verdure::CameraController>();
        scene.EndBatch();
        scene.Start();
    }

    // The value is queued and not applied here, so it takes effect when a frame runs. A movement
    // axis such as "Vertical" then holds its value over later frames until another is queued.
    void Axis(const char* name, float value) {
        scene.Service<crumb::Input>().Queue(crumb::input_event::Axis{name, value});
    }
    void SecondaryButton(bool down) {
        scene.Service<crumb::Input>().Queue(crumb::input_event::Button{MouseButton::Right, down});
    }
    // Mouse axes are deltas of one frame, so a drag has to be fed every frame.
    void Drag(Vector2 mouse, int frames) {
        for (int i = 0; i < frames; ++i) {
            Axis("Mouse X", mouse.x);
            Axis("Mouse Y", mouse.y);
            scene.RunFrame(Frame);
        }
    }

    crumb::Scene scene;
    crumb::Transform* mover = nullptr;
    crumb::Transform* dolly = nullptr;
    crumb::Transform* camera = nullptr;
    Verdure::PlayerController* freeMover = nullptr;
    Verdure::CameraController* orbit = nullptr;
};

TEST_F(DemoTest, OrbitTurnsOnlyWhileTheSecondaryButtonIsHeld) {
    Build({25, 0, 0}, true);
    Quaternion start = Quaternion::Euler(25, 0, 0);

    Drag({5, 2}, 30);
    // Thirty frames of dragging without the button leave both the dolly and its wanted angles at
    // the start, so nothing is saved up for the moment the button goes down.
    EXPECT_TRUE(Near(dolly->Rotation(), start));
    EXPECT_TRUE(Near(orbit->WantedRotation(), {25, 0}));

    SecondaryButton(true);
    // The press and the first mouse movement are queued for the same frame, and that movement
    // already counts.
    Drag({10, 2}, 1);
    // The pair is pitch, then yaw, at 3 per unit of mouse movement: the yaw goes from 0 to 10 * 3
    // = 30, and the pitch from 25 to 25 - 2 * 3 = 19, since moving the mouse up lowers it.
    EXPECT_TRUE(Near(orbit->WantedRotation(), {19, 30}));
    Quaternion wanted = Quaternion::Euler(19, 30, 0);
    float left = Quaternion::Angle(dolly->Rotation(), wanted);
    EXPECT_GT(left, 0.5f) << "the turn is smoothed, not snapped";
    EXPECT_LT(left, Quaternion::Angle(start, wanted));

    // The button is still held but no mouse movement is queued, so the wanted angles stand still
    // and the dolly has three seconds to reach them.
    RunFrames(scene, 180);
    EXPECT_TRUE(Near(dolly->Rotation(), wanted, 0.05f));

    SecondaryButton(false);
    // A frame takes in the release before the next drag starts, so none of that drag falls into a
    // frame with the button down.
    RunFrames(scene, 1);
    Drag({-8, 4}, 60);
    EXPECT_TRUE(Near(orbit->WantedRotation(), {19, 30}));
    EXPECT_TRUE(Near(dolly->Rotation(), wanted, 0.05f));
}

TEST_F(DemoTest, ZoomIsClampedToItsRangeAndSmoothed) {
    Build({25, 0, 0}, true);

    Axis("Mouse ScrollWheel", 10);
    RunFrames(scene, 1);
    // The zoom is the camera's local z, starting at -7. Scrolling by 10 would pass the near end
    // and is held at -5 at once, while the camera itself is still on its way between the two
    // values.
    EXPECT_EQ(orbit->ZoomLevel(), -5);
    EXPECT_GT(camera->LocalPosition().z, -7);
    EXPECT_LT(camera->LocalPosition().z, -5);
    RunFrames(scene, 180);
    EXPECT_TRUE(Near(camera->LocalPosition(), {0, 0, -5}, 1e-3f));

    // The far end is tried in the same way: from -5 a scroll of -100 stops at -10.
    Axis("Mouse ScrollWheel", -100);
    RunFrames(scene, 1);
    EXPECT_EQ(orbit->ZoomLevel(), -10);
    RunFrames(scene, 180);
    EXPECT_TRUE(Near(camera->LocalPosition(), {0, 0, -10}, 1e-3f));
}

TEST_F(DemoTest, MoverWalksAlongTheCamerasGroundForwardAndStopsAtItsRange) {
    Build({40, 30, 0}, false);
    // With a yaw of 30 the camera's forward on the ground is (sin 30, 0, cos 30), about (0.5, 0,
    // 0.866). The pitch of 40 must not shorten it, so the flattened direction has to be brought
    // back to length 1.
    Vector3 forward = Vector3(0.5f, 0, 0.8660254f);

    Axis("Vertical", 1);
    RunFrames(scene, 60);
    // One second at full input moves the wanted position by 0.5, so the speed is 0.5 units a
    // second.
    EXPECT_TRUE(Near(freeMover->WantedPosition(), forward * 0.5f, 1e-3f));
    float reached = mover->Position().Magnitude();
    EXPECT_GT(reached, 0.3f);
    EXPECT_LT(reached, 0.5f) << "the object trails its wanted position";
    EXPECT_TRUE(Near(mover->Position().Normalized(), forward, 1e-3f));

    // Four more seconds would bring it to 2.5, but the wanted position stops 0.8 from the origin.
    // The axis is still held, so the checks below also show that the mover rests at the limit
    // without jitter.
    RunFrames(scene, 240);
    EXPECT_TRUE(Near(freeMover->WantedPosition(), forward * 0.8f, 1e-4f));
    EXPECT_TRUE(Near(mover->Position(), forward * 0.8f, 1e-3f));
    Vector3 settled = mover->Position();
    RunFrames(scene, 30);
    EXPECT_TRUE(Near(mover->Position(), settled, 1e-4f));
    EXPECT_TRUE(Near(mover->Rotation(), Quaternion::LookRotation(forward), 0.1f));
}

TEST_F(DemoTest, OnlyAnInputAboveTheThresholdTurnsTheMover) {
    Build({40, 0, 0}, false);

    // A small input still moves: 0.05 * 0.5 over one second gives a wanted x of 0.025, and the
    // trailing object must pass 0.01. The facing stays as it was until the input reaches the 0.2
    // tried next.
    Axis("Horizontal", 0.05f);
    RunFrames(scene, 60);
    EXPECT_GT(mover->Position().x, 0.01f);
    EXPECT_TRUE(Near(mover->Rotation(), Quaternion::Identity()));

    Axis("Horizontal", 0.2f);
    RunFrames(scene, 60);
    EXPECT_GT(Quaternion::Angle(mover->Rotation(), Quaternion::Identity()), 10.0f);
}

TEST_F(DemoTest, AStraightDownCameraLeavesOnlySidewaysMovement) {
    // Looking straight down, the camera's forward has no part along the ground, and normalising a
    // zero vector must not yield NaN, which would fail the check on the position. The camera's
    // right is still the world x axis.
    Build({90, 0, 0}, false);

    Axis("Vertical", 1);
    RunFrames(scene, 60);
    EXPECT_TRUE(Near(mover->Position(), {0, 0, 0}, 1e-5f));

    // The vertical axis is still at 1 from before, so the check on z also shows that it adds
    // nothing to the sideways walk.
    Axis("Horizontal", 1);
    RunFrames(scene, 60);
    Vector3 p = mover->Position();
    EXPECT_GT(p.x, 0.3f);
    EXPECT_NEAR(p.y, 0, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-5f);
}

TEST(DemoScene, LoadsAndRespondsToTheMouseAndTheAxes) {
    crumb::Scene scene;
    crumb::LoadScene(scene, player_test::Registry(),
                     std::string(CRUMB_SOURCE_DIR) + "/assets/scenes/Demo.json");
    // The scene file has to keep objects at these paths, as the result of Find is dereferenced
    // straight away.
    crumb::Transform& dolly = scene.Find("Dolly")->GetTransform();
    crumb::Transform& mover = scene.Find("Mover")->GetTransform();
    crumb::Transform& sails = scene.Find("Windmill/Sails")->GetTransform();
    Quaternion dollyStart = dolly.Rotation();
    Quaternion sailsStart = sails.Rotation();

    auto& input = scene.Service<crumb::Input>();
    input.Queue(crumb::input_event::Axis{"Vertical", 1});
    input.Queue(crumb::input_event::Button{MouseButton::Right, true});
    for (int i = 0; i < 60; ++i) {
        // The mouse axis is queued anew for each frame, while the vertical axis and the button
        // were queued once before the loop and stay in force.
        input.Queue(crumb::input_event::Axis{"Mouse X", 1});
        scene.RunFrame(Frame);
    }

    EXPECT_GT(mover.Position().Magnitude(), 0.2f);
    EXPECT_GT(Quaternion::Angle(dolly.Rotation(), dollyStart), 30.0f);
    EXPECT_GT(Quaternion::Angle(sails.Rotation(), sailsStart), 10.0f);
}

// Scene files that leave out what the demo components steer by: the main camera, or the dolly
// above it. The file is refused at load, naming what is missing, rather than read through a
// null camera in play.
TEST(DemoScene, WithoutTheCameraTheySteerByTheSceneIsRefused) {
    struct Case {
        const char* what;
        const char* camera;  // the objects beside the mover and the orbit
        const char* problem;
    };
    // Each case breaks one condition. The first has a camera component but not the tag that marks
    // it as the main one; the second has the tag but stands at the root, with no dolly above it.
    const Case cases[] = {
        {"no main camera", R"({"name": "Main Camera", "tag": "Untagged",
                               "components": [{"type": "Camera"}]})",
         "finds no main camera"},
        {"a main camera at the root", R"({"name": "Main Camera", "tag": "MainCamera",
                                          "components": [{"type": "Camera"}]})",
         "has no parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crumb::Scene scene;
        try {
            // The text ends in a comma inside the objects array, so the camera of the case becomes
            // its third element and the closing brackets are added after it.
            player_test::LoadSceneText(scene, std::string(R"({"objects": [
                {"name": "Mover", "components": [
                    {"type": "Verdure.PlayerController", "fields": {"playerTransform": "."}}]},
                {"name": "Dolly", "components": [{"type": "Verdure.CameraController"}]},
                )") + c.camera + "]}");
            // FAIL records the failure and returns from the test without throwing an AssetError,
            // so it cannot be mistaken for the refusal caught below.
            FAIL() << "the file loaded";
        } catch (const crumb::AssetError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.problem));
        }
    }
}

TEST(DemoScene, AMoverWithNothingToMoveIsRefusedWhenTheFileLoads) {
    crumb::Scene scene;
    try {
        player_test::LoadSceneText(scene, R"({"objects": [{"name": "Mover", "components": [
            {"type": "Verdure.PlayerController"}]}]})");
        FAIL() << "the file loaded";
    } catch (const crumb::AssetError& e) {
        // Only part of the message is compared, so the text around it may change without breaking
        // the test.
        EXPECT_THAT(e.what(), testing::HasSubstr("has nothing to move"));
    }
}

}  // namespace
