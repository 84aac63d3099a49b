// Trigger and collision notices: contacts that began or ended in a step, delivered after it.
#include <algorithm>

#include "engine/physics/BulletInternal.hpp"

namespace crumb {

using namespace detail;

namespace {

// Calls the handler on each active component that has subscribed to the step. The loop goes by
// index and reads the size again each round, because a handler may add components while it runs.
template <class F>
void CallOn(GameObject& object, Step step, F&& call) {
    const auto& components = object.Components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if ((c->Steps() & StepBit(step)) && c->IsActiveAndEnabled()) call(*c);
    }
}

Step StepOf(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::TriggerEnter:
            return Step::TriggerEnter;
        case NoticeKind::TriggerExit:
            return Step::TriggerExit;
        case NoticeKind::CollisionEnter:
            return Step::CollisionEnter;
        default:
            return Step::CollisionExit;
    }
}

}  // namespace

// Merges two lists sorted by key: touching, left in order by the last call, and now, sorted here.
// With touching keys 2 and 5 and now keys 5 and 7, pair 2 ends unless frozen, 5 is carried on
// without a notice, and 7 begins.
void PhysicsWorldImpl::Diff(TouchList& now) {
    std::sort(now.begin(), now.end(), [](const Touch& a, const Touch& b) { return a.Key < b.Key; });
    // Touches with the same key collapse into one, so a pair gives at most one enter notice.
    now.erase(std::unique(now.begin(), now.end(),
                          [](const Touch& a, const Touch& b) { return a.Key == b.Key; }),
              now.end());
    merged.clear();
    size_t i = 0, j = 0;
    while (i < touching.size() || j < now.size()) {
        if (j == now.size() || (i < touching.size() && touching[i].Key < now[j].Key)) {
            // Not seen this step: ended, unless both sides sleep and so were not looked at.
            if (Frozen(touching[i])) {
                merged.push_back(touching[i]);
            } else {
                QueueExit(touching[i]);
            }
            ++i;
        } else if (i == touching.size() || now[j].Key < touching[i].Key) {
            const Touch& t = now[j++];
            pending.push_back(
                MakeNotice(t.Trigger ? NoticeKind::TriggerEnter : NoticeKind::CollisionEnter, t));
            merged.push_back(t);
        } else {
            merged.push_back(now[j]);
            ++i;
            ++j;
        }
    }
    touching.swap(merged);
    // Manifolds belong to Bullet and may not outlive the step, so none is kept. Exit notices made
    // from this list therefore carry no contact points.
    for (Touch& t : touching)
        t.Manifold = nullptr;
    for (ColliderState* s : moved)
        s->Moved = false;
    moved.clear();
}

void PhysicsWorldImpl::QueueExit(const Touch& t) {
    pending.push_back(
        MakeNotice(t.Trigger ? NoticeKind::TriggerExit : NoticeKind::CollisionExit, t));
}

// Ends the collider's contacts at once instead of at the next Diff. Removing them from touching
// stops Diff from reporting the same exit again, and the erase keeps the key order that the merge
// relies on.
void PhysicsWorldImpl::EndContacts(ColliderState& s) {
    auto ends = [&](const Touch& t) { return t.A == &s || t.B == &s; };
    for (const Touch& t : touching) {
        if (ends(t)) QueueExit(t);
    }
    std::erase_if(touching, ends);
}

PhysicsWorldImpl::Notice PhysicsWorldImpl::MakeNotice(NoticeKind kind, const Touch& t) const {
    Notice n{kind, t.A->Owner, t.B->Owner, nullptr, nullptr, {}, {}};
    auto velocityOf = [](const BodyState* b) {
        // A missing body, or one outside the world, counts as standing still.
        if (!b || !b->InWorld) return btVector3(0, 0, 0);
        // A dynamic body's current velocity may already include the response to this contact, so
        // the one stored before the step is used.
        return b->Owner->isKinematic ? b->Body->getLinearVelocity() : b->PreStepVelocity;
    };
    if (t.A->Body) n.BodyA = t.A->Body->Owner;
    if (t.B->Body) n.BodyB = t.B->Body->Owner;
    n.RelativeVelocity = FromBt(velocityOf(t.A->Body) - velocityOf(t.B->Body));
    if (!t.Manifold) return n;
    // Bullet may hold the pair in either order. Its normal points towards body 0, so it is negated
    // when A is body 1, and the stored normal points from B towards A either way.
    const bool aIsBody0 = t.Manifold->getBody0() == ObjectOf(*t.A);
    for (int i = 0; i < t.Manifold->getNumContacts(); ++i) {
        const btManifoldPoint& p = t.Manifold->getContactPoint(i);
        const btVector3 normal = aIsBody0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
        n.Contacts.Add({FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f),
                        FromBt(normal), p.getDistance()});
    }
    return n;
}

void PhysicsWorldImpl::Deliver() {
    // Handlers may end more contacts (deactivating objects); those notices go out in this pass.
    for (size_t i = 0; i < pending.size(); ++i) {
        // Moved out first, because a handler that queues another notice can reallocate pending and
        // leave a reference dangling.
        Notice n = std::move(pending[i]);
        DeliverSide(n, false);
        DeliverSide(n, true);
    }
    pending.clear();
}

// Handles are resolved afresh for each side, so if A's handlers destroy a collider, B's side is
// skipped.
void PhysicsWorldImpl::DeliverSide(const Notice& n, bool flipped) {
    Collider* self = (flipped ? n.B : n.A).Get();
    Collider* other = (flipped ? n.A : n.B).Get();
    // A collider whose object is being destroyed is gone as far as the game is concerned.
    if (!self || !other || other->GetGameObject().IsDestroyPending()) return;
    Collision collision;
    const bool isCollision =
        n.Kind == NoticeKind::CollisionEnter || n.Kind == NoticeKind::CollisionExit;
    if (isCollision) {
        collision = {self, other, (flipped ? n.BodyA : n.BodyB).Get(), n.Contacts,
                     flipped ? -n.RelativeVelocity : n.RelativeVelocity};
        // Normals are stored pointing towards A; B's handlers get them pointing towards B.
        if (flipped) {
            for (ContactPoint& p : collision.Contacts)
                p.Normal = -p.Normal;
        }
    }
    const crumb::Step step = StepOf(n.Kind);
    auto call = [&](Component& c) {
        switch (n.Kind) {
            case NoticeKind::TriggerEnter:
                return c.OnTriggerEnter(*other);
            case NoticeKind::TriggerExit:
                return c.OnTriggerExit(*other);
            case NoticeKind::CollisionEnter:
                return c.OnCollisionEnter(collision);
            case NoticeKind::CollisionExit:
                return c.OnCollisionExit(collision);
        }
    };
    GameObject& own = self->GetGameObject();
    CallOn(own, step, call);
    Rigidbody* body = (flipped ? n.BodyB : n.BodyA).Get();
    // The body's object hears of it too, unless it is the collider's own, which was just called.
    // Both colliders are checked again because those handlers may have destroyed one, and the call
    // still refers to them.
    if (body && &body->GetGameObject() != &own && n.A.Get() && n.B.Get())
        CallOn(body->GetGameObject(), step, call);
}

}  // namespace crumb
