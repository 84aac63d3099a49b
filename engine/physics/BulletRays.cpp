// Ray queries over the Bullet world.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletInternal.hpp"
#include "engine/physics/RayShortcuts.hpp"

namespace crumb {

namespace detail {

bool NearbyFixedRays = true;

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
    // The ray's ends in the world, for the shapes the collector tests itself.
    void Aim(const btVector3& rayFrom, const btVector3& rayTo) {
        from = rayFrom;
        to = rayTo;
    }
    // Before the object's shape is tested. A box, sphere or capsule is tested here, its hit
    // reported as Bullet's own test would report it, and Bullet is told to skip it.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!Passes(proxy, object)) return false;
        ShapeRayHit hit;
        switch (
            CastAtShape(*object->getCollisionShape(), object->getWorldTransform(), from, to, hit)) {
            case ShapeRay::Other:
                return true;
            case ShapeRay::Hit:
                // Bullet asks through a const method, of the collector it was handed to fill.
                if (hit.Fraction < m_closestHitFraction)
                    const_cast<RayCollector*>(this)->Report(object, hit);
                return false;
            case ShapeRay::Miss:
                return false;
        }
        return true;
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
    void Report(const btCollisionObject* object, const ShapeRayHit& hit) {
        btCollisionWorld::LocalRayResult result(object, nullptr, hit.Normal, hit.Fraction);
        addSingleResult(result, true);
    }

    const PhysicsWorldImpl& world;
    bool (*only)(const Collider&);
    bool all;
    bool watching = false;
    bool tied = false;
    btScalar nearest = 1;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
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
