/*
 * Checks how the camera controller switches between a follow camera and a focus camera. Each test
 * starts from a scene that has already run one frame with the follow camera live. Calls to the
 * controller change which virtual camera object is active and what the focus camera targets, and
 * the brain on the real camera picks up the live one when a frame runs. The tests therefore run a
 * frame between a call and reading the live camera. The controller is also reached through a
 * static instance, which a second controller must not take over.
 */
#include <gtest/gtest.h>

#include "engine/camera/Camera.hpp"
#include "engine/camera/CameraBrain.hpp"
#include "engine/camera/VirtualCamera.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "game/player/CameraController.hpp"

namespace {

using crumb::Vector3;

constexpr float Frame = 1.0f / 60;

// The rig as the scene sets it up: the controller with its two virtual cameras as children,
// the follow camera trailing the player and live, the focus camera parked; a real camera with
// the brain that follows the live one.
class CameraRigTest : public testing::Test {
protected:
    void SetUp() override {
        scene.BeginBatch();
        player = &scene.CreateObject("Player").GetTransform();
        tree = &scene.CreateObject("Tree").GetTransform();
        oven = &scene.CreateObject("Oven").GetTransform();
        tree->SetPosition({5, 0, 5});
        oven->SetPosition({-4, 0, 8});

        crumb::GameObject& real = scene.CreateObject("Main Camera");
        real.SetTag(crumb::Camera::MainCameraTag);
        real.AddComponent<crumb::Camera>();
        brain = &real.AddComponent<crumb::CameraBrain>();

        crumb::GameObject& rig = scene.CreateObject("Camera Rig");
        follow = &AddVirtualCamera(rig, "Follow Camera");
        follow->Follow = player;
        follow->LookAt = player;
        follow->FollowOffset = {0, 9, -7};
        follow->TrackedObjectOffset = {0, 1, 0};
        focus = &AddVirtualCamera(rig, "Focus Camera");
        // The focus camera is inactive before the scene starts, which leaves the follow camera as
        // the one the brain can choose.
        focus->GetGameObject().SetActive(false);
        // The controller is added last, when both virtual cameras already exist as children of its
        // object, as it is given no references and has to find them.
        controller = &rig.AddComponent<CameraController>();
        scene.EndBatch();
        scene.Start();
        // The brain needs a frame to choose its live camera; without this one the first check of
        // Live() could come too early.
        scene.RunFrame(Frame);
    }

    crumb::VirtualCamera& AddVirtualCamera(crumb::GameObject& rig, const char* name) {
        crumb::GameObject& object = scene.CreateObject(name, &rig.GetTransform());
        return object.AddComponent<crumb::VirtualCamera>();
    }

    crumb::VirtualCamera* Live() const { return brain->LiveCamera(); }

    crumb::Scene scene;
    crumb::Transform* player = nullptr;
    crumb::Transform* tree = nullptr;
    crumb::Transform* oven = nullptr;
    crumb::CameraBrain* brain = nullptr;
    crumb::VirtualCamera* follow = nullptr;
    crumb::VirtualCamera* focus = nullptr;
    CameraController* controller = nullptr;
};

TEST_F(CameraRigTest, FindsItsCamerasAndPublishesItself) {
    EXPECT_EQ(CameraController::Instance(), controller);
    EXPECT_EQ(controller->FollowCamera(), follow);
    EXPECT_EQ(controller->FocusCamera(), focus);
    EXPECT_EQ(Live(), follow);
}

TEST_F(CameraRigTest, FocusOnATreeAndBackLeavesTheFollowCameraAsItWas) {
    // The two vectors are the follow offset and the tracked object offset, in that order, as the
    // retargeting test shows by reading them back.
    controller->ShowFocusCamera(*tree, {0, 2.5f, 4.5f}, {0, 2.5f, 0});
    scene.RunFrame(Frame);
    EXPECT_EQ(Live(), focus);
    EXPECT_FALSE(follow->GetGameObject().ActiveSelf());
    EXPECT_EQ(focus->Follow.Get(), tree);
    EXPECT_EQ(focus->LookAt.Get(), tree);

    controller->HideFocusCamera();
    scene.RunFrame(Frame);
    EXPECT_EQ(Live(), follow);
    EXPECT_TRUE(follow->GetGameObject().ActiveSelf());
    EXPECT_FALSE(focus->GetGameObject().ActiveSelf());
    // Hiding also clears the targets, so the parked camera keeps no hold on the tree.
    EXPECT_EQ(focus->Follow.Get(), nullptr);
    EXPECT_EQ(focus->LookAt.Get(), nullptr);
    EXPECT_EQ(follow->Follow.Get(), player);
    EXPECT_EQ(follow->LookAt.Get(), player);
    EXPECT_EQ(follow->FollowOffset, Vector3(0, 9, -7));
    EXPECT_EQ(follow->TrackedObjectOffset, Vector3(0, 1, 0));
}

TEST_F(CameraRigTest, FocusingAgainRetargetsToTheLastCall) {
    controller->ShowFocusCamera(*tree, {0, 2.5f, 4.5f}, {0, 2.5f, 0});
    scene.RunFrame(Frame);
    // The second call comes without a hide in between. Targets and both offsets must all be
    // replaced, or the camera would view the oven with the tree's framing.
    controller->ShowFocusCamera(*oven, {0, 3.75f, 8}, {0, -1.5f, 0});
    scene.RunFrame(Frame);

    EXPECT_EQ(Live(), focus);
    EXPECT_EQ(focus->Follow.Get(), oven);
    EXPECT_EQ(focus->LookAt.Get(), oven);
    EXPECT_EQ(focus->FollowOffset, Vector3(0, 3.75f, 8));
    EXPECT_EQ(focus->TrackedObjectOffset, Vector3(0, -1.5f, 0));
}

TEST_F(CameraRigTest, HidingWhileFollowingChangesNothing) {
    // Hiding without a focus before it must not switch off the follow camera, or no virtual camera
    // would be left active.
    controller->HideFocusCamera();
    scene.RunFrame(Frame);
    EXPECT_EQ(Live(), follow);
    EXPECT_TRUE(follow->GetGameObject().ActiveSelf());
    EXPECT_FALSE(focus->GetGameObject().ActiveSelf());
}

TEST_F(CameraRigTest, ASecondControllerRemovesItsOwnObject) {
    crumb::GameObject& extra = scene.CreateObject("Second Rig");
    extra.AddComponent<CameraController>();
    // The second controller's object is gone after one frame, while the first keeps both its
    // object and its place as the instance.
    scene.RunFrame(Frame);

    EXPECT_EQ(CameraController::Instance(), controller);
    EXPECT_EQ(scene.Find("Second Rig"), nullptr);
    EXPECT_NE(scene.Find("Camera Rig"), nullptr);
}

}  // namespace
