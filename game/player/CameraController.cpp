#include "game/player/CameraController.hpp"

#include <string_view>

#include "engine/camera/VirtualCamera.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

crumb::Ref<CameraController> CameraController::instance;

namespace {

crumb::VirtualCamera* ChildCamera(const crumb::Transform& parent, std::string_view name) {
    crumb::Transform* child = parent.Find(name);
    return child ? child->GetGameObject().GetComponent<crumb::VirtualCamera>() : nullptr;
}

}  // namespace

void CameraController::OnCreate() {
    if (instance && instance.Get() != this) {
        GetScene().Destroy(GetGameObject());
        return;
    }
    instance = this;
}

void CameraController::OnStart() {
    followCamera = ChildCamera(GetTransform(), "Follow Camera");
    focusCamera = ChildCamera(GetTransform(), "Focus Camera");
}

void CameraController::ShowFocusCamera(crumb::Transform& target, crumb::Vector3 position,
                                       crumb::Vector3 rotation) {
    focusCamera->Follow = &target;
    focusCamera->LookAt = &target;
    focusCamera->FollowOffset = position;
    focusCamera->TrackedObjectOffset = rotation;
    focusCamera->GetGameObject().SetActive(true);
    followCamera->GetGameObject().SetActive(false);
}

void CameraController::HideFocusCamera() {
    focusCamera->Follow = nullptr;
    focusCamera->LookAt = nullptr;
    focusCamera->GetGameObject().SetActive(false);
    followCamera->GetGameObject().SetActive(true);
}
