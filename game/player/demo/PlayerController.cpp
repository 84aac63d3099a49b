#include "game/player/demo/PlayerController.hpp"

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"
#include "game/player/demo/MainCameraCheck.hpp"

namespace Verdure {

namespace {

// The direction along the ground; zero when `axis` is vertical.
crumb::Vector3 Flattened(crumb::Vector3 axis) {
    axis.y = 0;
    return axis.Normalized();
}

// Below this much input the facing stays, so a stray nudge does not spin the object.
constexpr float TurnThreshold = 0.1f;

}  // namespace

std::string PlayerController::CheckSetUp() const {
    if (!playerTransform) return "has nothing to move (set \"playerTransform\")";
    return MainCameraProblem(GetScene(), false);
}

void PlayerController::OnCreate() {
    if (playerTransform) _prevPos = _newPos = playerTransform->Position();
    if (crumb::Camera* main = crumb::Camera::Main(GetScene())) _camera = main->GetTransform();
}

void PlayerController::OnUpdate() {
    // The load checked both; either may have been destroyed since.
    if (playerTransform && _camera) Movement();
}

void PlayerController::Movement() {
    const crumb::Input& input = GetScene().Service<crumb::Input>();
    float dt = GetTime().DeltaTime();
    crumb::Vector3 forward = Flattened(_camera->Forward());
    crumb::Vector3 right = Flattened(_camera->Right());
    crumb::Vector3 dir = right * input.GetAxis("Horizontal") + forward * input.GetAxis("Vertical");

    _newPos += dir * moveSpeed * dt;
    if (_newPos.Magnitude() > moveRange) _newPos = _newPos.Normalized() * moveRange;
    if (dir.Magnitude() > TurnThreshold) {
        crumb::Quaternion facing = crumb::Quaternion::LookRotation(dir, crumb::Vector3::Up());
        _lookRotation = crumb::Quaternion::Slerp(_lookRotation, facing,
                                                 crumb::Mathf::Clamp01(dt * rotateSpeed));
    }

    float f = crumb::Mathf::Clamp01(moveSmoothing * dt);
    playerTransform->SetPosition(_prevPos + (_newPos - _prevPos) * f);
    playerTransform->SetRotation(_lookRotation);
    _prevPos = playerTransform->Position();
}

}  // namespace Verdure
