// Finding what touches after a step: solid contacts from Bullet's manifolds, trigger overlaps
// from tests of their own, and the pairs the game switched off.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>

#include "engine/physics/BulletInternal.hpp"

namespace crumb {

using namespace detail;

namespace {

// Contact points this close count as touching; resting contacts sit slightly below zero.
constexpr btScalar TouchDistance = 0.005f;

uint64_t PairKey(const Collider& a, const Collider& b) {
    uint64_t ia = a.GetHandle().Index, ib = b.GetHandle().Index;
    return ia < ib ? (ia << 32) | ib : (ib << 32) | ia;
}

// Which children of `other` overlap the trigger, from a one-off contact test.
class OverlapCollector : public btCollisionWorld::ContactResultCallback {
public:
    explicit OverlapCollector(const btCollisionObject* other) : other(other) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper*, int,
                             int indexB) override {
        if (point.getDistance() > 0) return 0;
        int child = a->getCollisionObject() == other ? indexA : indexB;
        if (std::find(Children.begin(), Children.end(), child) == Children.end())
            Children.push_back(child);
        return 0;
    }
    std::vector<int> Children;

private:
    const btCollisionObject* other;
};

}  // namespace

bool detail::ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                           const btTransform& tb) {
    btGjkEpaSolver2::sResults result;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < 1e-8f) guess = btVector3(1, 0, 0);
    if (btGjkEpaSolver2::Distance(a, ta, b, tb, guess, result))
        return result.distance < a->getMargin() + b->getMargin();
    return result.status == btGjkEpaSolver2::sResults::Penetrating;
}

namespace {

// A sphere, capsule or box as the convex test sees it: a core rounded by the shape's margin. The
// core of a sphere is its centre, of a capsule the segment between its caps' centres, of a box
// the box shrunk by the margin; each is a box with some half sizes zero.
struct RoundedBox {
    btVector3 Center;
    btMatrix3x3 Basis;  // the core's axes as columns
    btVector3 Half;
    btScalar Margin;
};

bool RoundedBoxOf(const btConvexShape* shape, const btTransform& pose, RoundedBox& out) {
    if (!(shape->getLocalScaling() == btVector3(1, 1, 1))) return false;
    out.Half.setZero();
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* capsule = static_cast<const btCapsuleShape*>(shape);
            out.Half[capsule->getUpAxis()] = capsule->getHalfHeight();
            break;
        }
        case BOX_SHAPE_PROXYTYPE:
            out.Half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
            break;
        default:
            return false;
    }
    out.Center = pose.getOrigin();
    out.Basis = pose.getBasis();
    out.Margin = shape->getMargin();
    return true;
}

// How far the core reaches from its centre along the unit direction `d`.
btScalar Reach(const RoundedBox& s, const btVector3& d) {
    const btVector3 local = d * s.Basis;
    return s.Half.x() * btFabs(local.x()) + s.Half.y() * btFabs(local.y()) +
           s.Half.z() * btFabs(local.z());
}

btVector3 ClosestOnCore(const RoundedBox& s, const btVector3& p) {
    btVector3 local = (p - s.Center) * s.Basis;
    for (int i = 0; i < 3; ++i)
        local[i] = btMax(-s.Half[i], btMin(local[i], s.Half[i]));
    return s.Center + s.Basis * local;
}

// How far apart the cores are at least, seen along the unit direction `d`.
btScalar GapAlong(const RoundedBox& a, const RoundedBox& b, const btVector3& d) {
    const btScalar centres = btFabs(d.dot(b.Center - a.Center));
    return centres - Reach(a, d) - Reach(b, d);
}

}  // namespace

// Two rounded shapes overlap when their cores come closer than the two margins. Two points on the
// cores bound their distance from above, a gap along an axis from below; an answer these decide
// with room to spare is certain. GJK, left the close calls, can stop short at a vertex of a box it
// dropped before and call two overlapping shapes apart (a few in 100,000 random poses, a box 0.2 m
// into a slab among them): the bounds answer those right.
Overlap detail::ClearOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                             const btTransform& tb) {
    RoundedBox ra, rb;
    if (!RoundedBoxOf(a, ta, ra) || !RoundedBoxOf(b, tb, rb)) return Overlap::Unsure;
    const btScalar reach = ra.Margin + rb.Margin;
    const btScalar size =
        btMax(ra.Center.length(), rb.Center.length()) + ra.Half.length() + rb.Half.length() + reach;
    const btScalar room = 1e-3f + 1e-5f * size;
    btVector3 onA = ClosestOnCore(ra, rb.Center);
    const btVector3 onB = ClosestOnCore(rb, onA);
    onA = ClosestOnCore(ra, onB);
    const btVector3 between = onB - onA;
    const btScalar upper = between.length();
    if (upper < reach - room) return Overlap::Yes;
    // Cores that meet (no direction between them) are GJK's, however small their margins.
    btScalar gap = upper > 0 ? GapAlong(ra, rb, between / upper) : -BT_LARGE_FLOAT;
    for (int i = 0; i < 3 && gap <= reach + room; ++i) {
        gap = btMax(gap, GapAlong(ra, rb, ra.Basis.getColumn(i)));
        gap = btMax(gap, GapAlong(ra, rb, rb.Basis.getColumn(i)));
    }
    return gap > reach + room ? Overlap::No : Overlap::Unsure;
}

// The convex test, with the clear cases decided without it.
bool detail::TriggerOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                            const btTransform& tb) {
    switch (ClearOverlap(a, ta, b, tb)) {
        case Overlap::Yes:
            return true;
        case Overlap::No:
            return false;
        case Overlap::Unsure:
            break;
    }
    return ConvexOverlap(a, ta, b, tb);
}

bool detail::FilteringDispatcher::needsCollision(const btCollisionObject* a,
                                                 const btCollisionObject* b) {
    if (InPairTest) return true;
    if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    if (world.AllPairsIgnored(a, b)) return false;
    return btCollisionDispatcher::needsCollision(a, b);
}

PhysicsWorldImpl::Touch PhysicsWorldImpl::MakeTouch(ColliderState* a, ColliderState* b,
                                                    bool trigger,
                                                    const btPersistentManifold* manifold) {
    if (b->Owner->GetHandle().Index < a->Owner->GetHandle().Index) std::swap(a, b);
    return {PairKey(*a->Owner, *b->Owner), a, b, trigger, manifold};
}

ColliderState* PhysicsWorldImpl::ColliderOf(const btCollisionObject* object, int child) const {
    const BulletObjectOwner* owner = ObjectOwnerOf(object);
    if (!owner) return nullptr;
    if (owner->Collider) return owner->Collider;
    const auto& solids = owner->Body->Solids;
    if (solids.empty()) return nullptr;
    if (!owner->Body->Compound) return solids[0];
    return child >= 0 && child < static_cast<int>(solids.size()) ? solids[child] : nullptr;
}

std::span<ColliderState* const> PhysicsWorldImpl::CollidersOf(
    const BulletObjectOwner& owner) const {
    if (owner.Collider) return {&owner.Collider, 1};
    return owner.Body->Solids;
}

void PhysicsWorldImpl::ScanSolids(TouchList& out) {
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (!points || (!Awake(m->getBody0()) && !Awake(m->getBody1()))) continue;
        int found = -1;
        for (int j = 0; j < points && found < 0; ++j) {
            if (m->getContactPoint(j).getDistance() <= TouchDistance) found = j;
        }
        if (found < 0) continue;
        const btManifoldPoint& p = m->getContactPoint(found);
        ColliderState* a = ColliderOf(m->getBody0(), p.m_index0);
        ColliderState* b = ColliderOf(m->getBody1(), p.m_index1);
        if (!a || !b || a == b || IsIgnored(*a->Owner, *b->Owner)) continue;
        out.push_back(MakeTouch(a, b, false, m));
    }
}

bool PhysicsWorldImpl::Awake(const btCollisionObject* object) const {
    if (object->getInternalType() == btCollisionObject::CO_RIGID_BODY) return object->isActive();
    const BulletObjectOwner* owner = ObjectOwnerOf(object);
    if (owner && owner->Collider) {
        const ColliderState& s = *owner->Collider;
        return s.Moved || (s.Body && s.Body->Body->isActive());
    }
    return object->isActive();
}

btBroadphasePair* detail::TriggerPairCallback::addOverlappingPair(btBroadphaseProxy* a,
                                                                  btBroadphaseProxy* b) {
    btGhostPairCallback::addOverlappingPair(a, b);
    Follow(a, b, true);
    Follow(b, a, true);
    return nullptr;
}

void* detail::TriggerPairCallback::removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b,
                                                         btDispatcher* dispatcher) {
    btGhostPairCallback::removeOverlappingPair(a, b, dispatcher);
    Follow(a, b, false);
    Follow(b, a, false);
    return nullptr;
}

void detail::TriggerPairCallback::Follow(btBroadphaseProxy* proxy, btBroadphaseProxy* other,
                                         bool added) {
    const btGhostObject* ghost =
        btGhostObject::upcast(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!ghost) return;
    const BulletObjectOwner* owner = ObjectOwnerOf(ghost);
    if (!owner || !owner->Collider) return;
    ColliderState& s = *owner->Collider;
    if (ghost->getNumOverlappingObjects() > 0) {
        AddToSlots(paired, &s, s.PairedSlot);
    } else {
        RemoveFromSlots(paired, s.PairedSlot, &ColliderState::PairedSlot);
    }
    const TriggerPartner partner{static_cast<const btCollisionObject*>(other->m_clientObject), &s};
    auto at = std::lower_bound(partners.begin(), partners.end(), partner);
    const bool listed = at != partners.end() && *at == partner;
    if (added && !listed) partners.insert(at, partner);
    if (!added && listed) partners.erase(at);
}

// A trigger without a pair overlaps nothing, asleep or awake: only the paired ones are read,
// and of those that sleep only the ones paired with something awake.
void PhysicsWorldImpl::ScanTriggers(TouchList& out) {
    for (const btCollisionObject* awake : awakeObjects) {
        auto at = std::lower_bound(triggerPartners.begin(), triggerPartners.end(),
                                   TriggerPartner{awake, nullptr});
        for (; at != triggerPartners.end() && at->Object == awake; ++at)
            at->Trigger->BesideAwakeMark = awakeMark;
    }
    for (ColliderState* g : pairedGhosts) {
        auto* ghost = static_cast<btPairCachingGhostObject*>(g->Object.get());
        const bool ghostAwake = Awake(ghost);
        if (!ghostAwake && g->BesideAwakeMark != awakeMark) continue;
        const btBroadphasePairArray& pairs =
            ghost->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair& pair = pairs[i];
            auto* other = static_cast<const btCollisionObject*>(
                pair.m_pProxy0->m_clientObject == ghost ? pair.m_pProxy1->m_clientObject
                                                        : pair.m_pProxy0->m_clientObject);
            // Nothing asleep moves: such a pair stays as it was (Diff keeps it). Asked first:
            // a resting body answers from its own object, without its owner being read.
            if (!ghostAwake && !Awake(other)) continue;
            const BulletObjectOwner* owner = ObjectOwnerOf(other);
            if (!owner) continue;
            // Two triggers see each other; test the pair once.
            if (owner->Collider && owner->Collider->GhostSlot >= 0 && owner->Collider < g) continue;
            const BodyState* otherBody = owner->Body ? owner->Body : owner->Collider->Body;
            if (g->Body && otherBody == g->Body) continue;  // parts of one body
            TestTrigger(*g, other, out);
        }
    }
}

// The colliders that Awake would find awake after this step get the new mark: WriteBack marks
// those on active bodies as it visits each body, and this the moved ones placed on their own
// (a body's solid is as awake as its body, moved or not).
void PhysicsWorldImpl::NextAwakeMark() {
    if (++awakeMark == 0) {
        // Wrapped: no old mark may pass for the new one.
        for (auto& s : colliderStates)
            s->AwakeMark = s->BesideAwakeMark = 0;
        awakeMark = 1;
    }
    awakeObjects.clear();
    for (ColliderState* s : moved) {
        if (!ObjectPlaced(*s)) continue;
        MarkAwake(*s);
        awakeObjects.push_back(s->Object.get());
    }
}

// An active body: it, its solids and its triggers are awake.
void PhysicsWorldImpl::MarkAwake(BodyState& b) {
    awakeObjects.push_back(b.Body.get());
    for (ColliderState* s : b.Solids)
        MarkAwake(*s);
    for (ColliderState* s : b.Triggers) {
        if (s->AwakeMark != awakeMark) awakeObjects.push_back(s->Object.get());
        MarkAwake(*s);
    }
}

// Both sides placed and neither awake. After the step's flush a solid's body has its Bullet
// object and every placed collider's body is enabled and in the world, where WriteBack marks it
// when the step leaves it awake, so the marks stand for Awake of each side's object.
bool PhysicsWorldImpl::Frozen(const Touch& t) const {
    return t.A->PlacedAs != Placement::None && t.B->PlacedAs != Placement::None &&
           t.A->AwakeMark != awakeMark && t.B->AwakeMark != awakeMark;
}

void PhysicsWorldImpl::TestTrigger(ColliderState& g, const btCollisionObject* other,
                                   TouchList& out) {
    btVector3 gLo, gHi, oLo, oHi;
    const btCollisionShape* gs = g.Object->getCollisionShape();
    const btCollisionShape* os = other->getCollisionShape();
    const btTransform& gt = g.Object->getWorldTransform();
    const btTransform& ot = other->getWorldTransform();
    gs->getAabb(gt, gLo, gHi);
    os->getAabb(ot, oLo, oHi);
    if (!TestAabbAgainstAabb2(gLo, gHi, oLo, oHi)) return;
    auto add = [&](int child) {
        ColliderState* o = ColliderOf(other, child);
        if (o && !IsIgnored(*g.Owner, *o->Owner)) out.push_back(MakeTouch(&g, o, true, nullptr));
    };
    if (!gs->isConvex()) return AddOverlaps(g, other, out);
    auto* convex = static_cast<const btConvexShape*>(gs);
    if (os->isConvex()) {
        if (TriggerOverlap(convex, gt, static_cast<const btConvexShape*>(os), ot)) add(0);
        return;
    }
    if (!os->isCompound()) return AddOverlaps(g, other, out);
    auto* compound = static_cast<const btCompoundShape*>(os);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound->getChildShape(i);
        if (child->isConvex() &&
            TriggerOverlap(convex, gt, static_cast<const btConvexShape*>(child),
                           ot * compound->getChildTransform(i)))
            add(i);
    }
}

// The general case (triangle meshes): Bullet's own contact query.
void PhysicsWorldImpl::AddOverlaps(ColliderState& g, const btCollisionObject* other,
                                   TouchList& out) {
    OverlapCollector collector(other);
    dispatcher.InPairTest = true;
    world->contactPairTest(g.Object.get(), const_cast<btCollisionObject*>(other), collector);
    dispatcher.InPairTest = false;
    for (int child : collector.Children) {
        ColliderState* o = ColliderOf(other, child);
        if (o && !IsIgnored(*g.Owner, *o->Owner)) out.push_back(MakeTouch(&g, o, true, nullptr));
    }
}

btCollisionObject* PhysicsWorldImpl::ObjectOf(const ColliderState& s) const {
    if (s.PlacedAs == Placement::BodySolid) return s.Body->Body.get();
    return ObjectPlaced(s) ? s.Object.get() : nullptr;
}

// ---- Pairs the game switched off ----

bool PhysicsWorldImpl::IsIgnored(const Collider& a, const Collider& b) const {
    if (ignored.empty() || !a.state || !b.state || !a.state->IgnoreCount || !b.state->IgnoreCount)
        return false;
    return ignored.count(PairKey(a, b)) > 0;
}

bool PhysicsWorldImpl::AllPairsIgnored(const btCollisionObject* a,
                                       const btCollisionObject* b) const {
    if (ignored.empty()) return false;
    const BulletObjectOwner* ownerA = ObjectOwnerOf(a);
    const BulletObjectOwner* ownerB = ObjectOwnerOf(b);
    if (!ownerA || !ownerB) return false;
    const auto ca = CollidersOf(*ownerA), cb = CollidersOf(*ownerB);
    if (ca.empty() || cb.empty()) return false;
    for (ColliderState* x : ca) {
        for (ColliderState* y : cb) {
            if (!IsIgnored(*x->Owner, *y->Owner)) return false;
        }
    }
    return true;
}

void PhysicsWorldImpl::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    ColliderState& sa = StateOf(a);
    ColliderState& sb = StateOf(b);
    const uint64_t key = PairKey(a, b);
    if (ignore) {
        if (!ignored.insert(key).second) return;
        ++sa.IgnoreCount;
        ++sb.IgnoreCount;
        auto it = std::find_if(touching.begin(), touching.end(),
                               [&](const Touch& t) { return t.Key == key; });
        if (it != touching.end()) {
            QueueExit(*it);
            touching.erase(it);
        }
    } else {
        if (!ignored.erase(key)) return;
        --sa.IgnoreCount;
        --sb.IgnoreCount;
    }
    // Drop the pair's cached contacts so that it is looked at afresh.
    btCollisionObject* oa = ObjectOf(sa);
    btCollisionObject* ob = ObjectOf(sb);
    if (!oa || !ob || !oa->getBroadphaseHandle() || !ob->getBroadphaseHandle()) return;
    btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
    if (btBroadphasePair* pair =
            cache->findPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle()))
        cache->cleanOverlappingPair(*pair, &dispatcher);
    // An awake body is enough for the pair to be looked at. A static object woken here would
    // never sleep again, and Bullet would move its bounds every step from then on.
    for (btCollisionObject* o : {oa, ob}) {
        if (!o->isStaticObject()) o->activate(true);
    }
}

}  // namespace crumb
