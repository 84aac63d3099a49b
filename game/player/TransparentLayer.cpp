/*
 * Switches a piece of scenery between its two bodies and tells cheaply whether a segment could
 * touch one of its colliders. From creation to destruction the layer is listed in the scene's
 * TransparentLayers, which passes its own step count into MayMeet. That query refreshes the cached
 * collider list, counts colliders that have not settled as met, and compares the others with a
 * bounding sphere. Each doubtful case is answered with true, since a needless cast costs only time
 * while a wrong false would lose a hit. The cache is mutable because this const query also records
 * what it saw.
 */
#include "game/player/TransparentLayer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"
#include "game/player/TransparentLayers.hpp"

namespace {

// Beyond a shape's own reach: a ray's hit lies on the shape, within the float error of the cast.
constexpr float k_Clearance = 0.1f;

crumb::GameObject* DirectChild(const crumb::Transform& parent, std::string_view name) {
    for (crumb::Transform* child : parent.Children()) {
        if (child->GetGameObject().Name() == name) return &child->GetGameObject();
    }
    return nullptr;
}

void SetActiveIfPresent(crumb::GameObject* body, bool active) {
    if (body) body->SetActive(active);
}

// Largest size of a component, sign ignored, because a mirrored object has negative scale: (1, -3,
// 2) gives 3.
float LargestOf(crumb::Vector3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// How far the collider's shape reaches from its centre, in the object's unscaled units; a
// negative answer for a shape of unknown reach.
float UnscaledReach(const crumb::Collider& collider) {
    switch (collider.Type()) {
        case crumb::ColliderType::Box: {
            const crumb::Vector3 size = static_cast<const crumb::BoxCollider&>(collider).Size();
            // Half the diagonal reaches the corners, however the box is turned: size (2, 2, 1)
            // gives 0.5 * 3 = 1.5.
            return 0.5f * crumb::Vector3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}
                              .Magnitude();
        }
        case crumb::ColliderType::Sphere:
            return std::fabs(static_cast<const crumb::SphereCollider&>(collider).Radius());
        case crumb::ColliderType::Capsule: {
            const auto& capsule = static_cast<const crumb::CapsuleCollider&>(collider);
            // Radius 0.5 with height 2 reaches 1; with height 0.6 the radius wins, as a squat
            // capsule is no smaller than its sphere.
            return std::max(std::fabs(capsule.Radius()), 0.5f * std::fabs(capsule.Height()));
        }
        case crumb::ColliderType::Mesh:
            break;
    }
    return -1;
}

// Projects the point onto the line and clamps to the ends: from (0, 0, 0) to (10, 0, 0), the point
// (13, 4, 0) projects to 1.3, is held at 1 and lies 5 away. A segment of no length measures to
// `from` and avoids dividing by zero.
float DistanceToSegment(crumb::Vector3 point, crumb::Vector3 from, crumb::Vector3 to) {
    const crumb::Vector3 line = to - from;
    const float lengthSquared = line.SqrMagnitude();
    const float along =
        lengthSquared > 0
            ? crumb::Mathf::Clamp01(crumb::Vector3::Dot(point - from, line) / lengthSquared)
            : 0.0f;
    return crumb::Vector3::Distance(point, from + line * along);
}

bool MayMeetCollider(const crumb::Collider& collider, crumb::Vector3 from, crumb::Vector3 to) {
    const float unscaled = UnscaledReach(collider);
    // Must come before the scaling: a reach of -1 would make the limit below negative and pass a
    // mesh off as clear.
    if (unscaled < 0) return true;
    const crumb::Transform& transform = collider.GetTransform();
    // The largest axis scale keeps the sphere around an unevenly scaled shape: a reach of 1.5
    // under scale (1, -3, 2) becomes 4.5, and 4.6 with the clearance.
    const float reach = unscaled * LargestOf(transform.LossyScale());
    const crumb::Vector3 centre = transform.TransformPoint(collider.Center());
    return DistanceToSegment(centre, from, to) <= reach + k_Clearance;
}

}  // namespace

void TransparentLayer::OnCreate() {
    GetScene().Service<TransparentLayers>().Add(*this);
}

void TransparentLayer::OnStart() {
    solidBody = DirectChild(GetTransform(), "SolidBody");
    transparentBody = DirectChild(GetTransform(), "TransparentBody");
}

void TransparentLayer::OnDestroy() {
    GetScene().Service<TransparentLayers>().Remove(*this);
}

// Only the bodies are switched; this object stays active. A missing body is skipped, so a layer
// with just one of them still works.
void TransparentLayer::ShowTransparent() {
    SetActiveIfPresent(solidBody.Get(), false);
    SetActiveIfPresent(transparentBody.Get(), true);
}

void TransparentLayer::ShowSolid() {
    SetActiveIfPresent(solidBody.Get(), true);
    SetActiveIfPresent(transparentBody.Get(), false);
}

bool TransparentLayer::Watched::Settled(uint64_t steps) {
    const uint32_t stamp = Collider->GetTransform().ChangeStamp();
    // `Seen` keeps a new entry's zero stamp from passing for a real one. A stamp first seen at
    // step 7 stays unsettled for every look during step 7 and settles at step 8, unless it has
    // changed again, which restarts the wait.
    if (!Seen || stamp != Stamp) {
        Seen = true;
        Stamp = stamp;
        SeenAtStep = steps;
        return false;
    }
    return steps != SeenAtStep;
}

// A moved collider counts as met until a step has placed it: a pose is trusted only once seen
// unchanged on both sides of a step, whichever frames were looked at in between.
bool TransparentLayer::MayMeet(crumb::Vector3 from, crumb::Vector3 to, uint64_t steps) const {
    auto& colliders = Colliders();
    return std::any_of(colliders.begin(), colliders.end(), [&](Watched& watched) {
        const crumb::Collider* collider = watched.Collider.Get();
        // Settled runs before the geometry test because it records the stamp. The search ends at
        // the first collider met, so later ones may go unrecorded in this call; they only settle
        // later, which errs toward true.
        return collider && (!watched.Settled(steps) || MayMeetCollider(*collider, from, to));
    });
}

crumb::PooledVector<TransparentLayer::Watched>& TransparentLayer::Colliders() const {
    if (!GetScene().HierarchyChangedSince(collidersFoundAt)) return colliders;
    // The colliders still here keep what was seen of them.
    std::erase_if(colliders, [&](const Watched& w) {
        const crumb::Collider* c = w.Collider.Get();
        return !c || &c->GetGameObject() != &GetGameObject();
    });
    for (const auto& component : GetGameObject().Components()) {
        if (!crumb::detail::IsA<crumb::Collider>(*component)) continue;
        auto* collider = crumb::detail::ComponentAs<crumb::Collider>(component.get());
        const bool known = std::any_of(colliders.begin(), colliders.end(), [&](const Watched& w) {
            return w.Collider.Get() == collider;
        });
        // Adding a known collider again would bring back an unseen entry and report it as met for
        // another step.
        if (!known) colliders.push_back({collider});
    }
    return colliders;
}
