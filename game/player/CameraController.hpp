#pragma once
// The game's camera rig: a follow camera that trails the player during normal play and a focus
// camera aimed at whatever the player is working with (a tree being shaken, an open oven).
// Only one of the two is active at a time; the camera brain blends between them.

#include <string>

#include "engine/camera/VirtualCamera.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Transform.hpp"

class CameraController : public crumb::Component {
public:
    static CameraController* Instance() { return instance.Get(); }

    // Aims the focus camera at `target`, standing at `position` from it and looking at the
    // point `rotation` away from it, and makes it the live camera.
    void ShowFocusCamera(crumb::Transform& target, crumb::Vector3 position,
                         crumb::Vector3 rotation);
    void HideFocusCamera();

    crumb::VirtualCamera* FollowCamera() const { return followCamera.Get(); }
    crumb::VirtualCamera* FocusCamera() const { return focusCamera.Get(); }

    std::string CheckSetUp() const;
    void OnCreate() override;
    void OnStart() override;

private:
    crumb::Ref<crumb::VirtualCamera> followCamera;
    crumb::Ref<crumb::VirtualCamera> focusCamera;

    static crumb::Ref<CameraController> instance;
};
