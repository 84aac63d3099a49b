#pragma once
// The real camera: a perspective projection looking along its transform's forward, and the
// conversions between screen points and the world.
//
// Screen points are pixels with the origin at the bottom-left corner, y up; their z is a depth,
// the distance in front of the camera along its forward axis. The screen's size comes from the
// Input service, so the aspect follows the screen.

#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

struct Ray {
    Vector3 Origin;
    Vector3 Direction;  // unit length
    Vector3 GetPoint(float distance) const { return Origin + Direction * distance; }
};

class Camera : public Component {
public:
    // Created before gameplay components, so that their creation steps can find the main camera.
    static constexpr int ExecutionOrder = -2000;
    static constexpr const char* MainCameraTag = "MainCamera";

    float FieldOfView = 60.0f;  // vertical, degrees
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000.0f;

    // The first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* Main(Scene& scene);

    Vector2 PixelSize() const;
    float Aspect() const;

    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // z of the result is the depth in front of the camera; it is negative behind the camera,
    // where x and y mean nothing.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // Starts on the near plane and runs through the screen point into the scene.
    Ray ScreenPointToRay(Vector3 screen) const;

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("FieldOfView", FieldOfView);
        v("NearClipPlane", NearClipPlane);
        v("FarClipPlane", FarClipPlane);
    }

private:
    // Half extents of the view at depth 1.
    Vector2 TanHalfExtents() const;
};

// The scene's cameras, in the order they were created.
class CameraRegistry : public SceneService {
public:
    explicit CameraRegistry(Scene&) {}
    void Add(Camera& camera) { cameras.emplace_back(camera); }
    void Remove(Camera& camera);
    Camera* FindMain() const;

private:
    std::vector<Ref<Camera>> cameras;
};

}  // namespace crumb
