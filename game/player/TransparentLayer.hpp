#pragma once
// Scenery that may stand between the camera and the player: a solid look and a see-through
// look on the children "SolidBody" and "TransparentBody", one of them active at a time. The
// collider that the camera's rays hit sits on this object, never on a body.

#include <cstdint>
#include "engine/scene/SmallBlocks.hpp"

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Collider;
class GameObject;
}  // namespace crumb

class TransparentLayer : public crumb::Component {
public:
    void ShowTransparent();
    void ShowSolid();
    // False when the segment passes clear of a sphere around each collider on this object, so
    // that no ray along it can hit one; true otherwise, and for a shape of unknown reach (a mesh).
    bool MayMeet(crumb::Vector3 from, crumb::Vector3 to) const;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    // The colliders on this object, found again whenever the scene's make-up changed.
    const crumb::PooledVector<crumb::Ref<crumb::Collider>>& Colliders() const;

    crumb::Ref<crumb::GameObject> solidBody;
    crumb::Ref<crumb::GameObject> transparentBody;
    mutable crumb::PooledVector<crumb::Ref<crumb::Collider>> colliders;
    mutable uint64_t collidersFoundAt = 0;
    mutable bool collidersFound = false;
};
