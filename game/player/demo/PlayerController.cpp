#include "game/player/demo/PlayerController.hpp"

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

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
    return playerTransform ? "" : "playerTransform names no object (the one it moves)";
}

void PlayerController::OnCreate() {
    _prevPos = _newPos = playerTransform->Position();
    crumb::Camera* main = crumb::Camera::Main(GetScene());
    if (!main) {
        crumb::Warn("the free mover on '" + GetGameObject().Name() +
                    "' finds no main camera (an object tagged MainCamera with a Camera) to "
                    "steer by; it stays off");
        SetEnabled(false);
        return;
    }
    _camera = main->GetTransform();
}

void PlayerController::OnUpdate() {
    Movement();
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
