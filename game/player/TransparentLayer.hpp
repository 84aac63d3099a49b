#pragma once
// Scenery that may stand between the camera and the player: a solid look and a see-through
// look on the children "SolidBody" and "TransparentBody", one of them active at a time. The
// collider that the camera's rays hit sits on this object, never on a body.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {
class Collider;
class GameObject;
}  // namespace crumb

class TransparentLayer : public crumb::Component {
public:
    void ShowTransparent();
    void ShowSolid();
    // False when the segment passes clear of a sphere around each collider on this object, so
    // that no ray along it can hit one; true otherwise, for a shape of unknown reach (a mesh),
    // and for a collider moved since the last of `steps` physics steps, which the world may
    // still hold where it stood before.
    bool MayMeet(crumb::Vector3 from, crumb::Vector3 to, uint64_t steps) const;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    struct Watched {
        crumb::Ref<crumb::Collider> Collider;
        bool Seen = false;
        uint32_t Stamp = 0;       // its transform's change stamp when last looked at
        uint64_t SeenAtStep = 0;  // the step count when that stamp was first seen
        // True once a physics step has run since the collider last moved: the world then holds
        // it where its object stands.
        bool Settled(uint64_t steps);
    };
    // The colliders on this object, found again whenever the scene's make-up changed.
    crumb::PooledVector<Watched>& Colliders() const;

    crumb::Ref<crumb::GameObject> solidBody;
    crumb::Ref<crumb::GameObject> transparentBody;
    mutable crumb::PooledVector<Watched> colliders;
    mutable uint64_t collidersFoundAt = 0;
};
