/*
 * Places virtual cameras from their follow and look-at targets and picks the live one among them.
 * A camera joins the registry on creation and leaves it on destruction, while each enabling takes
 * a fresh stamp and asks for a snap. UpdatePose changes the transform and Pose only reads it back,
 * so the update has to come first in a frame.
 */
#include "engine/camera/VirtualCamera.hpp"

#include <algorithm>
#include <cmath>

namespace crumb {

namespace {
// -ln(0.01): the decay rate that leaves 1% of a gap after one damping time.
constexpr float DampRate = 4.60517f;
}  // namespace

void VirtualCamera::OnCreate() {
    GetScene().Service<VirtualCameraRegistry>().Add(*this);
}

void VirtualCamera::OnEnable() {
    activationStamp = GetScene().Service<VirtualCameraRegistry>().NextActivationStamp();
    snapNext = true;
}

void VirtualCamera::OnDestroy() {
    GetScene().Service<VirtualCameraRegistry>().Remove(*this);
}

float VirtualCamera::DampStep::For(float damping, float deltaTime) {
    if (damping <= 0.0f) return 1.0f;
    // The NAN starting values compare unequal to everything, so the first damped call computes the
    // factor.
    if (damping != Damping || deltaTime != DeltaTime) {
        Damping = damping;
        DeltaTime = deltaTime;
        // Exponential decay towards a still target does not depend on how time is split: a damping
        // of 0.5 closes about 60% of the gap in one 0.1 s frame, and two 0.05 s frames close the
        // same.
        Factor = 1.0f - std::exp(-DampRate * deltaTime / damping);
    }
    return Factor;
}

// Reads Follow without a null check, so the caller must make sure it is set, as UpdatePose does.
Vector3 VirtualCamera::WantedPosition() const {
    const Transform* target = Follow.Get();
    switch (OffsetSpace) {
        case FollowSpace::World:
            return target->Position() + FollowOffset;
        case FollowSpace::TargetYaw:
            return target->Position() +
                   Quaternion::Euler(0, target->EulerAngles().y, 0) * FollowOffset;
        case FollowSpace::Target:
            return target->Position() + target->Rotation() * FollowOffset;
    }
    return target->Position();
}

void VirtualCamera::UpdatePose(float deltaTime) {
    Transform& self = GetTransform();
    const float positionT = snapNext ? 1.0f : positionStep.For(PositionDamping, deltaTime);
    const float aimT = snapNext ? 1.0f : aimStep.For(AimDamping, deltaTime);
    snapNext = false;
    if (Follow) self.SetPosition(Vector3::Lerp(self.Position(), WantedPosition(), positionT));
    if (const Transform* target = LookAt.Get()) {
        Vector3 aimPoint = target->Position() + target->Rotation() * TrackedObjectOffset;
        // Measured from the position set just above, so the aim accounts for this frame's move.
        Vector3 direction = aimPoint - self.Position();
        // An aim point on top of the camera gives no direction, so the rotation stays.
        if (direction.SqrMagnitude() > Mathf::Epsilon) {
            Quaternion wanted = Quaternion::LookRotation(direction);
            self.SetRotation(Quaternion::Slerp(self.Rotation(), wanted, aimT));
        }
    }
}

CameraPose VirtualCamera::Pose() const {
    const Transform& self = GetTransform();
    return {self.Position(), self.Rotation(), FieldOfView};
}

void VirtualCameraRegistry::Remove(VirtualCamera& camera) {
    // Also drops references whose camera is already gone.
    std::erase_if(cameras, [&](const Ref<VirtualCamera>& c) { return !c || c.Get() == &camera; });
}

VirtualCamera* VirtualCameraRegistry::Live() const {
    VirtualCamera* best = nullptr;
    ForEachActive([&](VirtualCamera& c) {
        if (!best || c.Priority > best->Priority ||
            (c.Priority == best->Priority && c.ActivationStamp() > best->ActivationStamp()))
            best = &c;
    });
    return best;
}

}  // namespace crumb
