#pragma once
// The showcase scenes' free mover: walks one object over the ground with the "Horizontal" and
// "Vertical" axes relative to the camera's view, within a small radius of the world origin,
// turning it smoothly toward where it goes.

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Transform;
}

namespace Verdure {

class PlayerController : public crumb::Component {
public:
    // Creation looks up the main camera, which registers itself in its own creation step.
    static constexpr int ExecutionOrder = 1;

    crumb::Ref<crumb::Transform> playerTransform;
    float moveSpeed = 0.5f;   // world units per second at full axis value
    float moveSmoothing = 5;  // per second
    float rotateSpeed = 5;    // per second
    float moveRange = 0.8f;   // distance from the world origin

    crumb::Vector3 WantedPosition() const { return _newPos; }

    std::string CheckSetUp() const;
    void OnCreate() override;
    void OnUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("playerTransform", playerTransform);
        v("moveSpeed", moveSpeed);
        v("moveSmoothing", moveSmoothing);
        v("rotateSpeed", rotateSpeed);
        v("moveRange", moveRange);
    }

private:
    void Movement();

    crumb::Vector3 _prevPos;
    crumb::Vector3 _newPos;
    crumb::Quaternion _lookRotation;
    crumb::Ref<crumb::Transform> _camera;
};

}  // namespace Verdure
