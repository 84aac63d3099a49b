// Ray queries over the Bullet world.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/BulletInternal.hpp"
#include "engine/physics/RayShortcuts.hpp"

namespace crumb {

namespace detail {

bool NearbyFixedRays = true;
bool ConvexRaysInCollector = true;

namespace {

// The ray's end as Bullet casts it against a convex shape: a sphere of no radius, whose support
// point is its centre in every direction. Bullet's own normalises the direction and scales it by
// the radius of 0 on every call, for the same +0 vector (the cast asks only in finite directions,
// for which 0 * d is a zero, and 0 plus a zero is +0).
class RayPoint : public btSphereShape {
public:
    RayPoint() : btSphereShape(0) { setMargin(0); }
    btVector3 localGetSupportingVertex(const btVector3&) const override { return {0, 0, 0}; }
};

const RayPoint rayPoint;

}  // namespace

class RayCollector : public btCollisionWorld::RayResultCallback {
public:
    // Every hit goes to `hits` with `all`; otherwise it holds the closest so far.
    RayCollector(const PhysicsWorldImpl& world, bool all, RaycastOptions options,
                 std::vector<RayRecord>& hits)
        : Hits(hits), world(world), only(options.Only), all(all) {
        Hits.clear();
        m_collisionFilterGroup = AllGroups;
        m_collisionFilterMask = options.IncludeTriggers ? AllGroups : SolidGroups;
    }
    // The ends of the ray Bullet is about to cast.
    void Aim(const btVector3& rayFrom, const btVector3& rayTo) {
        from.setIdentity();
        from.setOrigin(rayFrom);
        to.setIdentity();
        to.setOrigin(rayTo);
        finite = true;
        for (int i = 0; i < 3; ++i)
            finite = finite && std::isfinite(rayFrom[i]) && std::isfinite(rayTo[i]);
    }
    // Bullet asks this right before it tests the object's shape, and tests it only on true. A
    // convex shape is tested here instead, as Bullet would (see CastAtConvex), and Bullet told to
    // pass over it; the collector is never const, only this override of Bullet's is.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!Passes(proxy, object)) return false;
        if (!ConvexRaysInCollector || !finite || !object->getCollisionShape()->isConvex() ||
            (m_flags & btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest))
            return true;
        const_cast<RayCollector*>(this)->CastAtConvex(*object);
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (only) {
            const ColliderState* s = world.ColliderOf(r.m_collisionObject, child);
            if (!s || !only(*s->Owner)) return m_closestHitFraction;
        }
        if (watching) {
            // Shape tests report what is nearer than m_closestHitFraction, here one step above
            // the nearest so far: a hit as near is a tie, which the walk's order would settle.
            if (r.m_hitFraction == nearest) {
                tied = tied || nearest < 1;
                return m_closestHitFraction;
            }
            nearest = r.m_hitFraction;
            tied = false;
        }
        RayRecord record{r.m_collisionObject, child, r.m_hitFraction,
                         normalInWorld ? r.m_hitNormalLocal
                                       : r.m_collisionObject->getWorldTransform().getBasis() *
                                             r.m_hitNormalLocal};
        m_collisionObject = r.m_collisionObject;
        if (all) {
            Hits.push_back(record);
            return m_closestHitFraction;
        }
        m_closestHitFraction = watching ? std::nextafter(nearest, 2.0f) : r.m_hitFraction;
        Hits.assign(1, record);
        return m_closestHitFraction;
    }
    // For the nearest hit alone: the objects may then be tested in another order than the
    // broadphase walk's, and the collector tells when two hits tie, whose order decides.
    bool WatchTies() {
        if (all) return false;
        watching = true;
        m_closestHitFraction = std::nextafter(1.0f, 2.0f);
        return true;
    }
    // Whether the nearest hit so far was met twice.
    bool Tied() const { return tied; }
    // Back to the start, for the ray to be cast again in the walk's own order.
    void Restart() {
        Hits.clear();
        m_closestHitFraction = 1;
        m_collisionObject = nullptr;
        watching = tied = false;
        nearest = 1;
    }
    std::vector<RayRecord>& Hits;

private:
    // A body passes when any of its colliders does.
    bool Passes(btBroadphaseProxy* proxy, const btCollisionObject* object) const {
        if (!RayResultCallback::needsCollision(proxy)) return false;
        if (!only) return true;
        const auto* owner = ObjectOwnerOf(object);
        if (!owner) return false;
        if (owner->Collider) return only(*owner->Collider->Owner);
        return std::any_of(owner->Body->Solids.begin(), owner->Body->Solids.end(),
                           [&](const ColliderState* s) { return only(*s->Owner); });
    }
    // What btCollisionWorld::rayTestSingle does for a convex shape, step for step, with the ray's
    // end a RayPoint: the same cast on the same numbers, so the same answer to the bit.
    void CastAtConvex(const btCollisionObject& object) {
        const auto* shape = static_cast<const btConvexShape*>(object.getCollisionShape());
        const btTransform& pose = object.getWorldTransform();
        btVoronoiSimplexSolver simplex;
        btSubsimplexConvexCast cast(&rayPoint, shape, &simplex);
        btConvexCast::CastResult result;
        result.m_fraction = m_closestHitFraction;
        if (!cast.calcTimeOfImpact(from, to, pose, pose, result)) return;
        if (!(result.m_normal.length2() > btScalar(0.0001))) return;
        if (!(result.m_fraction < m_closestHitFraction)) return;
        result.m_normal = from.getBasis() * result.m_normal;
        result.m_normal.normalize();
        btCollisionWorld::LocalRayResult local(&object, nullptr, result.m_normal,
                                               result.m_fraction);
        addSingleResult(local, true);
    }

    const PhysicsWorldImpl& world;
    bool (*only)(const Collider&);
    bool all;
    bool watching = false;
    bool tied = false;
    btScalar nearest = 1;
    btTransform from, to;  // the ray's ends as Bullet casts them
    bool finite = false;   // and whether they are finite, for RayPoint
};

}  // namespace detail

using namespace detail;

namespace {

constexpr float FarDistance = 1e5f;

}  // namespace

void PhysicsWorldImpl::CastRay(Vector3 origin, Vector3 direction, float maxDistance,
                               RayCollector& collector, float& length) {
    Flush();
    const Vector3 d = direction.Normalized();
    length = std::min(maxDistance, FarDistance);
    if (d == Vector3::Zero() || !(length > 0)) return;
    const btVector3 from = ToBt(origin), to = ToBt(origin + d * length);
    collector.Aim(from, to);
    broadphase.MayUseNearby = NearbyFixedRays && collector.WatchTies();
    world->rayTest(from, to, collector);
    broadphase.MayUseNearby = false;
    if (broadphase.UsedNearby && collector.Tied()) {
        collector.Restart();
        world->rayTest(from, to, collector);
    }
}

RaycastHit PhysicsWorldImpl::ToHit(const RayRecord& r, const btVector3& from, const btVector3& to,
                                   float length) const {
    RaycastHit hit;
    ColliderState* s = ColliderOf(r.Object, r.Child);
    hit.HitCollider = s ? s->Owner : nullptr;
    hit.Point = FromBt(from.lerp(to, r.Fraction));
    hit.Normal = FromBt(r.Normal.length2() > 0 ? r.Normal.normalized() : r.Normal);
    hit.Distance = r.Fraction * length;
    return hit;
}

bool PhysicsWorldImpl::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                               RaycastHit& hit, RaycastOptions options) {
    RayCollector collector(*this, false, options, rayRecords);
    float length = 0;
    CastRay(origin, direction, maxDistance, collector, length);
    if (collector.Hits.empty()) return false;
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction.Normalized() * length);
    RaycastHit found = ToHit(collector.Hits[0], from, to, length);
    if (!found.HitCollider) return false;
    hit = found;
    return true;
}

void PhysicsWorldImpl::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                  std::vector<RaycastHit>& hits, RaycastOptions options) {
    hits.clear();
    RayCollector collector(*this, true, options, rayRecords);
    float length = 0;
    CastRay(origin, direction, maxDistance, collector, length);
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction.Normalized() * length);
    for (const RayRecord& r : collector.Hits) {
        RaycastHit hit = ToHit(r, from, to, length);
        if (!hit.HitCollider) continue;
        // A mesh reports every triangle it crosses: keep its nearest.
        auto same = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) {
            return h.HitCollider == hit.HitCollider;
        });
        if (same == hits.end()) {
            hits.push_back(hit);
        } else if (hit.Distance < same->Distance) {
            *same = hit;
        }
    }
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.Distance < b.Distance; });
}

}  // namespace crumb
