/*
 * Converts between screen pixels and world space, and finds the scene's main camera. Cameras enter
 * a per-scene registry on creation and leave it on destruction, and Main searches that list. The
 * conversions share the pixel size from Input and the view's half extents at depth 1, so the two
 * directions undo each other.
 */
#include "engine/camera/Camera.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.hpp"

namespace crumb {

namespace {
// Keeps the projection finite for points on the camera's own plane.
constexpr float MinDepth = 1e-6f;
}  // namespace

Camera* Camera::Main(Scene& scene) {
    auto* registry = scene.FindService<CameraRegistry>();
    return registry ? registry->FindMain() : nullptr;
}

void Camera::OnCreate() {
    GetScene().Service<CameraRegistry>().Add(*this);
}

void Camera::OnDestroy() {
    GetScene().Service<CameraRegistry>().Remove(*this);
}

Vector2 Camera::PixelSize() const {
    return GetScene().Service<Input>().ScreenSize();
}

float Camera::Aspect() const {
    Vector2 size = PixelSize();
    return size.y > 0 ? size.x / size.y : 1.0f;
}

Vector2 Camera::TanHalfExtents() const {
    // FieldOfView is the vertical angle in degrees: 60 gives 0.577, and a 16:9 screen widens x to
    // about 1.026.
    float tanHalfY = std::tan(FieldOfView * 0.5f * Mathf::Deg2Rad);
    return {tanHalfY * Aspect(), tanHalfY};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Vector2 size = PixelSize();
    Vector2 half = TanHalfExtents();
    // Pixels map to -1..1 across the screen: x = 1440 of 1920 gives 0.5. An empty screen gives 0,
    // the view's centre line.
    float ndcX = size.x > 0 ? screen.x / size.x * 2.0f - 1.0f : 0.0f;
    float ndcY = size.y > 0 ? screen.y / size.y * 2.0f - 1.0f : 0.0f;
    Vector3 local{ndcX * half.x * screen.z, ndcY * half.y * screen.z, screen.z};
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Transform& t = GetTransform();
    Vector3 local = Quaternion::Inverse(t.Rotation()) * (world - t.Position());
    float depth = std::fabs(local.z) < MinDepth ? std::copysign(MinDepth, local.z) : local.z;
    Vector2 size = PixelSize();
    Vector2 half = TanHalfExtents();
    float ndcX = local.x / (depth * half.x);
    float ndcY = local.y / (depth * half.y);
    // z is the true depth, not the clamped one. It is negative behind the camera, where x and y
    // come out mirrored, so callers must check it.
    return {(ndcX + 1.0f) * 0.5f * size.x, (ndcY + 1.0f) * 0.5f * size.y, local.z};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
    Vector3 onNear = ScreenToWorldPoint({screen.x, screen.y, NearClipPlane});
    // The direction is taken at depth 1, so its precision does not hang on how small NearClipPlane
    // is.
    Vector3 atOne = ScreenToWorldPoint({screen.x, screen.y, 1.0f});
    return {onNear, (atOne - GetTransform().Position()).Normalized()};
}

void CameraRegistry::Remove(Camera& camera) {
    // Also sweeps out references whose camera is already gone.
    std::erase_if(cameras, [&](const Ref<Camera>& c) { return !c || c.Get() == &camera; });
}

Camera* CameraRegistry::FindMain() const {
    for (const auto& ref : cameras) {
        Camera* c = ref.Get();
        if (c && c->IsActiveAndEnabled() && c->CompareTag(Camera::MainCameraTag)) return c;
    }
    return nullptr;
}

}  // namespace crumb
