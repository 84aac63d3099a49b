#pragma once
// Keeps a world-space element turned as the camera is, so that its face is always seen
// straight on.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Camera;
}

class LookAtCamera : public crumb::Component {
public:
    void OnStart() override;
    void OnUpdate() override;

private:
    crumb::Ref<crumb::Camera> cam;
    // The camera's rotation at the last turn, the element's world position then, and its change
    // stamp just after it.
    crumb::Quaternion turnedFor;
    crumb::Vector3 standsAt;
    uint32_t stampAfterTurn = 0;
    bool turned = false;
};
