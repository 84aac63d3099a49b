#pragma once
// The showcase scenes' orbit camera. The main camera sits on a child of a pivot (the dolly):
// dragging with the secondary mouse button turns the dolly, the scroll wheel moves the camera
// along the dolly's local z. Both follow their wanted values with exponential smoothing.

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Transform;
}

namespace Verdure {

class CameraController : public crumb::Component {
public:
    // Creation looks up the main camera, which registers itself in its own creation step.
    static constexpr int ExecutionOrder = 1;

    // The wanted local z of the camera and the wanted dolly angles (x pitch, y yaw).
    float ZoomLevel() const { return _zoomLevel; }
    crumb::Vector2 WantedRotation() const { return _newRotation; }

    std::string CheckSetUp() const;
    void OnCreate() override;
    void OnLateUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("_zoomSpeed", _zoomSpeed);
        v("_zoomSmoothing", _zoomSmoothing);
        v("_minZoom", _minZoom);
        v("_maxZoom", _maxZoom);
        v("_rotationSpeed", _rotationSpeed);
        v("_rotationSmoothing", _rotationSmoothing);
    }

private:
    void Rotation();
    void Zooming();

    crumb::Ref<crumb::Transform> _cameraDolly;
    crumb::Ref<crumb::Transform> _camera;
    float _zoomSpeed = 3;
    float _zoomSmoothing = 5;  // per second
    float _minZoom = -10;      // farthest
    float _maxZoom = -5;       // nearest
    float _rotationSpeed = 3;  // degrees per unit of mouse axis
    float _rotationSmoothing = 5;
    crumb::Vector3 _prevCameraPosition;
    float _zoomLevel = 0;
    crumb::Vector2 _newRotation;
    crumb::Quaternion _prevRotation;
};

}  // namespace Verdure
