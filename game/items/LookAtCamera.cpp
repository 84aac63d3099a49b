#include "game/items/LookAtCamera.hpp"

#include "engine/camera/Camera.hpp"
#include "engine/scene/GameObject.hpp"

void LookAtCamera::OnStart() {
    cam = crumb::Camera::Main(GetScene());
}

// Looking at a point straight ahead along the camera's forward, with the camera's up: the
// element's forward then points away from the viewer, as the camera's does.
void LookAtCamera::OnUpdate() {
    if (!cam) return;
    const crumb::Quaternion q = cam->GetTransform().Rotation();
    crumb::Transform& transform = GetTransform();
    // Most frames neither the camera turns nor the element moves: the turn would come out the
    // same, as it depends on nothing else.
    if (turned && q == turnedFor && transform.ChangeStamp() == stampAfterTurn) return;
    transform.LookAt(transform.Position() + q * crumb::Vector3::Forward(),
                     q * crumb::Vector3::Up());
    turned = true;
    turnedFor = q;
    stampAfterTurn = transform.ChangeStamp();
}
