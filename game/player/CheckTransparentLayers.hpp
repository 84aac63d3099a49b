#pragma once
// On the real camera: every frame, makes see-through the occluders on the line between the
// camera and its target, and solid again those that have left it. Each layer is switched once
// when it enters the line and once when it leaves.

#include <vector>

#include "engine/math/Math.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Transform;
}

class TransparentLayer;
class TransparentLayers;

class CheckTransparentLayers : public crumb::Component {
public:
    template <class V>
    void Reflect(V& v) {
        v("target", target);
    }

    // The layers on the line in this frame, and those that are see-through now.
    const std::vector<crumb::Ref<TransparentLayer>>& CurrentLayers() const { return currentLayers; }
    const std::vector<crumb::Ref<TransparentLayer>>& AlreadyLayers() const { return alreadyLayers; }

    void OnCreate() override;
    void OnUpdate() override;

private:
    void GetAllObjectsTransparent();
    void MakeObjectsSolid();
    void MakeObjectsTransparent();
    void CollectLayers(crumb::Vector3 from, crumb::Vector3 to);
    void TakeInWorldChanges();

    std::vector<crumb::RaycastHit> hits;  // kept between frames, so a cast allocates nothing
    std::vector<crumb::Ref<TransparentLayer>> currentLayers;
    std::vector<crumb::Ref<TransparentLayer>> alreadyLayers;
    crumb::Ref<crumb::Transform> target;
    crumb::Ref<crumb::Transform> cam;
    TransparentLayers* layers = nullptr;  // the scene's, made with it
};
