#pragma once
// Keeps a world-space element turned as the camera is, so that its face is always seen
// straight on.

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
};
