#pragma once
// Virtual cameras describe where the real camera may stand and what it looks at; the brain on
// the real camera follows the live one (the highest priority among the active ones, the most
// recently activated on a tie) and blends when the live one changes.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

// The frame the follow offset is given in.
enum class FollowSpace {
    World,      // the offset is added as it is
    TargetYaw,  // turned with the follow target's heading only
    Target,     // turned with the follow target's full rotation
};

struct CameraPose {
    Vector3 Position;
    Quaternion Rotation;
    float FieldOfView = 60.0f;
};

class VirtualCamera : public Component {
public:
    int Priority = 10;
    Ref<Transform> Follow;
    Ref<Transform> LookAt;
    Vector3 FollowOffset{0, 0, -10};
    FollowSpace OffsetSpace = FollowSpace::World;
    // Offset of the aim point from the look-at target, in the target's rotated frame.
    Vector3 TrackedObjectOffset;
    // Seconds to close nearly all (99%) of the gap to the wanted pose; 0 snaps.
    float PositionDamping = 0.0f;
    float AimDamping = 0.0f;
    float FieldOfView = 60.0f;

    // Moves this camera's transform towards where its targets want it. Without a follow target
    // the position stays as placed; without a look-at target, so does the rotation. The first
    // update after an activation snaps, since the old pose is stale.
    void UpdatePose(float deltaTime);
    CameraPose Pose() const;
    // Grows each time the camera is activated; the latest wins a priority tie.
    uint64_t ActivationStamp() const { return activationStamp; }

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Priority", Priority);
        v("Follow", Follow);
        v("LookAt", LookAt);
        v("FollowOffset", FollowOffset);
        v("OffsetSpace", OffsetSpace);
        v("TrackedObjectOffset", TrackedObjectOffset);
        v("PositionDamping", PositionDamping);
        v("AimDamping", AimDamping);
        v("FieldOfView", FieldOfView);
    }

private:
    // A damping's share of the gap closed in one frame, kept for the frame after: frames of one
    // length under a damping that stays put would take the same exponential again and again.
    struct DampStep {
        float Damping = NAN;
        float DeltaTime = NAN;
        float Factor = 1.0f;
        float For(float damping, float deltaTime);
    };

    Vector3 WantedPosition() const;

    DampStep positionStep;
    DampStep aimStep;
    uint64_t activationStamp = 0;
    bool snapNext = true;
};

// The scene's virtual cameras.
class VirtualCameraRegistry : public SceneService {
public:
    explicit VirtualCameraRegistry(Scene&) {}
    void Add(VirtualCamera& camera) { cameras.emplace_back(camera); }
    void Remove(VirtualCamera& camera);
    uint64_t NextActivationStamp() { return ++activations; }
    // The live camera: the highest priority among the active and enabled, latest activated on
    // a tie; null when none is active.
    VirtualCamera* Live() const;
    template <class F>
    void ForEachActive(F&& visit) const {
        for (const auto& ref : cameras) {
            VirtualCamera* c = ref.Get();
            if (c && c->IsActiveAndEnabled()) visit(*c);
        }
    }

private:
    PooledVector<Ref<VirtualCamera>> cameras;  // cameras join when first active, in play too
    uint64_t activations = 0;
};

}  // namespace crumb
