/*
 * Drives the real camera in the late update: the active virtual cameras move first, then the live
 * one is picked, and then its pose, or a blend towards it, is written to this object's transform
 * and Camera. A change of live camera starts a blend or a cut, and the blend's state carries over
 * between frames. With no live camera nothing is written, so the real camera stays where it was.
 */
#include "engine/camera/CameraBrain.hpp"

#include "engine/camera/Camera.hpp"

namespace crumb {

namespace {
// Frame times summed in floats fall a hair short of the blend time.
constexpr float EndTolerance = 1e-5f;

CameraPose Mix(const CameraPose& a, const CameraPose& b, float t) {
    return {Vector3::LerpUnclamped(a.Position, b.Position, t),
            Quaternion::Slerp(a.Rotation, b.Rotation, t),
            Mathf::LerpUnclamped(a.FieldOfView, b.FieldOfView, t)};
}
}  // namespace

void CameraBrain::OnLateUpdate() {
    const float deltaTime = GetTime().DeltaTime();
    UpdateCameras(deltaTime);
    VirtualCamera* next = GetScene().Service<VirtualCameraRegistry>().Live();
    if (next != live.Get()) SwitchTo(next);
    if (live) Apply(CurrentPose(deltaTime));
}

void CameraBrain::UpdateCameras(float deltaTime) {
    GetScene().Service<VirtualCameraRegistry>().ForEachActive(
        [&](VirtualCamera& c) { c.UpdatePose(deltaTime); });
    // The camera being left is usually deactivated by the switch, yet the blend should follow
    // where it would still be looking.
    VirtualCamera* source = blending ? blendFrom.Get() : nullptr;
    // An active source has already moved in the loop above; a second update would apply its
    // damping twice in one frame.
    if (source && !source->IsActiveAndEnabled()) source->UpdatePose(deltaTime);
}

void CameraBrain::SwitchTo(VirtualCamera* next) {
    const bool canBlend =
        live && next && DefaultBlendStyle != BlendStyle::Cut && DefaultBlendTime > 0.0f;
    if (!canBlend) {
        blending = false;
        blendFrom = nullptr;
    } else if (blending) {
        // The real camera stands partway between two poses here, so the new blend starts from the
        // pose last applied; starting from either camera's own pose would jump.
        fromPose = applied;
        blendFrom = nullptr;
    } else {
        fromPose = live->Pose();
        blendFrom = live;
    }
    blending = canBlend;
    blendElapsed = 0.0f;
    live = next;
}

CameraPose CameraBrain::CurrentPose(float deltaTime) {
    CameraPose target = live->Pose();
    if (!blending) return target;
    if (VirtualCamera* source = blendFrom.Get()) fromPose = source->Pose();
    // Taken before the frame time is added, so a blend's first frame still shows the old pose:
    // with 0.25 s frames and a 1 s blend, t runs 0, 0.25, 0.5, 0.75, 1.
    const float t = Mathf::Clamp01(blendElapsed / DefaultBlendTime);
    blendElapsed += deltaTime;
    if (t >= 1.0f - EndTolerance) {
        blending = false;
        blendFrom = nullptr;
        return target;
    }
    return Mix(fromPose, target, Eased(t));
}

float CameraBrain::Eased(float t) const {
    if (DefaultBlendStyle == BlendStyle::Linear) return t;
    // Smoothstep, flat at both ends: 0.25 gives 0.15625, and 0.5 stays 0.5.
    return t * t * (3.0f - 2.0f * t);
}

void CameraBrain::Apply(const CameraPose& pose) {
    applied = pose;
    GetTransform().SetPosition(pose.Position);
    GetTransform().SetRotation(pose.Rotation);
    if (auto* camera = GetComponent<Camera>()) camera->FieldOfView = pose.FieldOfView;
}

}  // namespace crumb
