/*
 * Orbits the main camera by turning its parent and sliding the camera along local z. Creation
 * takes the wanted values from the scene's pose, so the view starts where it was placed. Each late
 * update then adjusts the wanted values from input and moves the stored previous pose part of the
 * way toward them.
 */
#include "game/player/demo/CameraController.hpp"

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"
#include "game/player/demo/MainCameraCheck.hpp"

namespace Verdure {

std::string CameraController::CheckSetUp() const {
    return MainCameraProblem(GetScene(), true);
}

void CameraController::OnCreate() {
    // The load checked the scene; a camera switched off or moved since leaves nothing to orbit.
    crumb::Camera* main = crumb::Camera::Main(GetScene());
    if (!main || !main->GetTransform().Parent()) return;
    crumb::Transform& camera = main->GetTransform();
    _camera = camera;
    _cameraDolly = camera.Parent();
    _prevCameraPosition = camera.LocalPosition();
    _zoomLevel = camera.LocalPosition().z;
    crumb::Vector3 euler = _cameraDolly->EulerAngles();
    _newRotation = {euler.x, euler.y};
    _prevRotation = _cameraDolly->Rotation();
}

void CameraController::OnLateUpdate() {
    // Both are empty when creation found no usable camera, and the controller then does nothing.
    if (!_camera || !_cameraDolly) return;
    Rotation();
    Zooming();
}

void CameraController::Rotation() {
    const crumb::Input& input = GetScene().Service<crumb::Input>();
    if (input.GetMouseButton(crumb::MouseButton::Right)) {
        _newRotation.x -= input.GetAxis("Mouse Y") * _rotationSpeed;
        _newRotation.y += input.GetAxis("Mouse X") * _rotationSpeed;
    }
    // Runs without the button too, so the dolly goes on settling after release.
    crumb::Quaternion target = crumb::Quaternion::Euler(_newRotation.x, _newRotation.y, 0);
    // At smoothing 5, a 0.02 s frame covers 0.1 of the remaining turn; a 0.5 s frame would give
    // 2.5 and is held at 1, so it lands on the target instead of passing it.
    float t = crumb::Mathf::Clamp01(GetTime().DeltaTime() * _rotationSmoothing);
    _cameraDolly->SetRotation(crumb::Quaternion::Slerp(_prevRotation, target, t));
    _prevRotation = _cameraDolly->Rotation();
}

void CameraController::Zooming() {
    float scroll = GetScene().Service<crumb::Input>().GetAxis("Mouse ScrollWheel");
    // With the defaults, a scroll of 1 takes -10 to -7, and from -6 it stops at -5. A starting z
    // outside the range is drawn into it the same way.
    _zoomLevel = crumb::Mathf::Clamp(_zoomLevel + scroll * _zoomSpeed, _minZoom, _maxZoom);
    float f = crumb::Mathf::Clamp01(_zoomSmoothing * GetTime().DeltaTime());
    crumb::Vector3 current = _camera->LocalPosition();
    crumb::Vector3 wanted{current.x, current.y, _zoomLevel};
    _camera->SetLocalPosition(_prevCameraPosition + (wanted - _prevCameraPosition) * f);
    _prevCameraPosition = _camera->LocalPosition();
}

}  // namespace Verdure
