// The broadphase's walk for short rays past its fixed set: see RayBroadphase.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletInternal.hpp"

namespace crumb::detail {

namespace {

// The region kept around a ray reaches this far beyond the ray's own box, so that the next rays
// of a walking character fall inside it for a while.
constexpr btScalar Reach = 0.5f;
// A ray whose box stays this far inside the region can meet no leaf outside it: the box test of
// the walk is off by rounding alone, far less than this.
constexpr btScalar Inset = 0.01f;
// Longer rays walk the whole tree: the region around them would hold too many leaves.
constexpr btScalar MostSpan = 1;

struct RayTester : btDbvt::ICollide {
    explicit RayTester(btBroadphaseRayCallback& callback) : Callback(callback) {}
    void Process(const btDbvtNode* leaf) override {
        Callback.process(static_cast<btBroadphaseProxy*>(leaf->data));
    }
    btBroadphaseRayCallback& Callback;
};

struct LeafCollector : btDbvt::ICollide {
    LeafCollector(const btDbvtNode** leaves, int room) : Leaves(leaves), Room(room) {}
    void Process(const btDbvtNode* leaf) override {
        if (Count < Room) Leaves[Count] = leaf;
        ++Count;
    }
    const btDbvtNode** Leaves;
    int Room;
    int Count = 0;
};

bool Finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

btScalar Span(const btVector3& lo, const btVector3& hi) {
    const btVector3 size = hi - lo;
    return std::max({size.x(), size.y(), size.z()});
}

bool Inside(const btVector3& lo, const btVector3& hi, const btVector3& outerLo,
            const btVector3& outerHi) {
    for (int i = 0; i < 3; ++i)
        if (!(lo[i] >= outerLo[i] && hi[i] <= outerHi[i])) return false;
    return true;
}

}  // namespace

bool RayBroadphase::Near(const btVector3& lo, const btVector3& hi) const {
    for (int i = 0; i < 3; ++i)
        if (!(lo[i] <= regionHi[i] && hi[i] >= regionLo[i])) return false;
    return true;
}

bool RayBroadphase::KeepNearby(const btVector3& lo, const btVector3& hi) {
    const btVector3 inset(Inset, Inset, Inset);
    if (nearbyKept && Inside(lo - inset, hi + inset, regionLo, regionHi)) return true;
    const btVector3 reach(Reach, Reach, Reach);
    regionLo = lo - reach;
    regionHi = hi + reach;
    LeafCollector leaves(nearby, MostNearby);
    m_sets[1].collideTV(m_sets[1].m_root, btDbvtVolume::FromMM(regionLo, regionHi), leaves);
    nearbyCount = leaves.Count;
    nearbyKept = nearbyCount <= MostNearby;
    return nearbyKept;
}

void RayBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                            btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                            const btVector3& aabbMax) {
    UsedNearby = false;
    btVector3 lo = rayFrom, hi = rayFrom;
    lo.setMin(rayTo);
    hi.setMax(rayTo);
    // A kept leaf stands for the walk down to it only for a ray (no box swept along) with finite
    // ends and slope: such a ray meets the boxes above a leaf whenever it meets the leaf's own.
    const bool useNearby =
        MayUseNearby && aabbMin.isZero() && aabbMax.isZero() && Finite(rayFrom) && Finite(rayTo) &&
        Finite(callback.m_rayDirectionInverse) && Span(lo, hi) <= MostSpan && KeepNearby(lo, hi);
    if (!useNearby) {
        btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
        return;
    }
    UsedNearby = true;
    RayTester tester(callback);
    m_sets[0].rayTestInternal(m_sets[0].m_root, rayFrom, rayTo, callback.m_rayDirectionInverse,
                              callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax,
                              m_rayTestStacks[0], tester);
    // Backwards from the walk's order when they were kept: the order never decides the nearest hit
    // (the collector sends ties back to the whole walk), and a tie then takes that way at once,
    // not only once Bullet has reshaped its tree.
    for (int i = nearbyCount; i-- > 0;) {
        const btDbvtNode* leaf = nearby[i];
        const btVector3 bounds[2] = {leaf->volume.Mins() - aabbMax, leaf->volume.Maxs() - aabbMin};
        btScalar tmin = 1;
        if (btRayAabb2(rayFrom, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0,
                       callback.m_lambda_max))
            tester.Process(leaf);
    }
}

// Bullet moves a fixed proxy whose box is set (to anything) to the dynamic set.
void RayBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                            const btVector3& aabbMax, btDispatcher* dispatcher) {
    const auto* p = static_cast<btDbvtProxy*>(proxy);
    if (p->stage == STAGECOUNT) FixedChange(p->m_aabbMin, p->m_aabbMax);
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void RayBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    const auto* p = static_cast<btDbvtProxy*>(proxy);
    if (p->stage == STAGECOUNT) FixedChange(p->m_aabbMin, p->m_aabbMax);
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

// The pair search moves the proxies of the next stage, unmoved since it began, into the fixed set.
void RayBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    for (const btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1])
        FixedChange(p->m_aabbMin, p->m_aabbMax);
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void RayBroadphase::resetPool(btDispatcher* dispatcher) {
    nearbyKept = false;
    btDbvtBroadphase::resetPool(dispatcher);
}

}  // namespace crumb::detail
