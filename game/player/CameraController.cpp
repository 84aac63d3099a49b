/*
 * Looks up two child cameras by name and swaps which of their objects is active. CheckSetUp and
 * OnStart use the same lookup, so a rig that passes the check gives the start step both
 * references. ShowFocusCamera aims the focus camera and then switches to it; HideFocusCamera
 * clears its targets and switches back.
 */
#include "game/player/CameraController.hpp"

#include <string_view>

#include "engine/camera/VirtualCamera.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

crumb::Ref<CameraController> CameraController::instance;

namespace {

const char* const k_FollowCamera = "Follow Camera";
const char* const k_FocusCamera = "Focus Camera";

crumb::VirtualCamera* ChildCamera(const crumb::Transform& parent, std::string_view name) {
    crumb::Transform* child = parent.Find(name);
    return child ? child->GetGameObject().GetComponent<crumb::VirtualCamera>() : nullptr;
}

}  // namespace

std::string CameraController::CheckSetUp() const {
    for (const char* name : {k_FollowCamera, k_FocusCamera}) {
        if (!ChildCamera(GetTransform(), name))
            return std::string("has no child \"") + name + "\" with a VirtualCamera";
    }
    return "";
}

void CameraController::OnCreate() {
    // A second rig destroys its own object and leaves the registered one in place.
    if (instance && instance.Get() != this) {
        GetScene().Destroy(GetGameObject());
        return;
    }
    instance = this;
}

void CameraController::OnStart() {
    followCamera = ChildCamera(GetTransform(), k_FollowCamera);
    focusCamera = ChildCamera(GetTransform(), k_FocusCamera);
}

void CameraController::ShowFocusCamera(crumb::Transform& target, crumb::Vector3 position,
                                       crumb::Vector3 rotation) {
    // The load checked both cameras; one destroyed since leaves the view as it is.
    if (!focusCamera || !followCamera) return;
    // The aim is written before the camera is switched on, so it does not go live on the previous
    // target.
    focusCamera->Follow = &target;
    focusCamera->LookAt = &target;
    focusCamera->FollowOffset = position;
    focusCamera->TrackedObjectOffset = rotation;
    focusCamera->GetGameObject().SetActive(true);
    followCamera->GetGameObject().SetActive(false);
}

void CameraController::HideFocusCamera() {
    if (!focusCamera || !followCamera) return;
    // The two offsets stay as they were, since the next ShowFocusCamera overwrites both.
    focusCamera->Follow = nullptr;
    focusCamera->LookAt = nullptr;
    focusCamera->GetGameObject().SetActive(false);
    followCamera->GetGameObject().SetActive(true);
}
