// Colliders and bodies entering and leaving the Bullet world, and rebuilt when they change.
#include <algorithm>

#include "engine/physics/BulletInternal.hpp"

namespace crumb {

using namespace detail;

namespace {

// Swaps the item with the last entry and pops it, which destroys it. The list's order is not kept.
template <class List, class P>
void EraseOwned(List& list, P* item) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == item; });
    if (it == list.end()) return;
    std::swap(*it, list.back());
    list.pop_back();
}

// Velocity shrinks by 1 / (1 + drag * dt) each step; Bullet multiplies by (1 - d)^dt.
btScalar BulletDamping(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    // Solves (1 - d)^dt = 1 / (1 + drag * dt) for d. With drag 1 and dt 0.02, d is 1 - 1.02^-50,
    // about 0.628, and 0.372^0.02 gives back 1 / 1.02, about 0.98 per step.
    return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 0.999f);
}

}  // namespace

// Makes the state on first use. colliderStates owns it and the collider keeps a plain pointer,
// which DestroyCollider must clear.
ColliderState& PhysicsWorldImpl::StateOf(Collider& c) {
    if (!c.state) {
        auto state = std::make_unique<ColliderState>();
        state->Owner = &c;
        state->OwnerTransform = &c.GetTransform();
        state->OwnerPose = &state->OwnerTransform->Pose();
        state->World = this;
        state->UserPointer.Collider = state.get();
        c.state = state.get();
        Follow(*state->OwnerPose, nullptr, state.get());
        colliderStates.push_back(std::move(state));
    }
    return *c.state;
}

// The flag keeps a collider from being queued twice; Flush clears it before placing the collider
// again.
void PhysicsWorldImpl::MarkDirty(ColliderState& s) {
    if (s.Dirty) return;
    s.Dirty = true;
    dirtyColliders.push_back(&s);
}

// Saves the motion on the first mark only. A later mark must not overwrite velocities set on the
// component since then with the old ones from Bullet.
void PhysicsWorldImpl::MarkDirty(BodyState& b) {
    if (b.Dirty) return;
    // Until it is rebuilt, the component's fields are the body's truth.
    SaveMotion(b);
    b.Dirty = true;
    dirtyBodies.push_back(&b);
}

void PhysicsWorldImpl::MarkMoving(BodyState& b) {
    if (b.Moving) return;
    b.Moving = true;
    movingBodies.push_back(&b);
}

// Only queues the collider; it enters the Bullet world at the next Flush.
void PhysicsWorldImpl::EnableCollider(Collider& c) {
    ColliderState& s = StateOf(c);
    s.Enabled = true;
    AddToSlots(colliders, &s, s.Slot);
    MarkDirty(s);
}

void PhysicsWorldImpl::DisableCollider(Collider& c) {
    ColliderState& s = StateOf(c);
    s.Enabled = false;
    RemoveFromSlots(colliders, s.Slot, &ColliderState::Slot);
    MarkDirty(s);
    // Contacts end now, while the Bullet object stays in the world until Flush.
    EndContacts(s);
}

// The state is freed at the end, so every list that holds a plain pointer to it must let go first.
// Disabling comes before the dirty list is cleaned because it puts the collider on that list.
void PhysicsWorldImpl::DestroyCollider(Collider& c) {
    if (!c.state) return;
    ColliderState& s = *c.state;
    if (s.Enabled) DisableCollider(c);
    Unplace(s);
    // The shape outlives the collider until the next Flush, since a body in the world may still
    // use it.
    RetireShape(s);
    std::erase(dirtyColliders, &s);
    std::erase(moved, &s);
    Unfollow(*s.OwnerPose, nullptr, &s);
    // An ignored pair's key packs two handle indices, one in the upper 32 bits and one in the
    // lower. For index 7, keys with 7 in either half are dropped. The count saves the scan for
    // colliders that ignore nothing.
    if (s.IgnoreCount > 0) {
        const uint64_t index = c.GetHandle().Index;
        std::erase_if(ignored, [index](uint64_t key) {
            return (key >> 32) == index || (key & 0xffffffffu) == index;
        });
    }
    c.state = nullptr;
    EraseOwned(colliderStates, &s);
}

BodyState& PhysicsWorldImpl::StateOf(Rigidbody& rb) {
    if (!rb.state) {
        auto state = std::make_unique<BodyState>();
        state->Owner = &rb;
        state->OwnerTransform = &rb.GetTransform();
        state->OwnerPose = &state->OwnerTransform->Pose();
        state->World = this;
        state->UserPointer.Body = state.get();
        rb.state = state.get();
        Follow(*state->OwnerPose, state.get(), nullptr);
        bodyStates.push_back(std::move(state));
    }
    return *rb.state;
}

void PhysicsWorldImpl::EnableBody(Rigidbody& rb) {
    BodyState& b = StateOf(rb);
    b.Enabled = true;
    AddToSlots(bodies, &b, b.Slot);
    MarkDirty(b);
    // Colliders below it now move with it rather than with what they moved with before.
    rb.GetGameObject().ForEachComponentInChildren<Collider>([this](Collider& c) {
        if (c.state && c.state->Enabled) MarkDirty(*c.state);
    });
}

void PhysicsWorldImpl::DisableBody(Rigidbody& rb) {
    BodyState& b = StateOf(rb);
    b.Enabled = false;
    RemoveFromSlots(bodies, b.Slot, &BodyState::Slot);
    MarkDirty(b);
    // The colliders are only marked here, so the lists being walked do not change. Flush then
    // places each again under whatever body it finds, or on its own.
    for (ColliderState* s : b.Solids)
        MarkDirty(*s);
    for (ColliderState* s : b.Triggers)
        MarkDirty(*s);
}

void PhysicsWorldImpl::DestroyBody(Rigidbody& rb) {
    if (!rb.state) return;
    BodyState& b = *rb.state;
    if (b.Enabled) DisableBody(rb);
    // Unplace takes the collider out of this list, which is what ends the loop. It also clears the
    // collider's pointer to the body about to be freed.
    while (!b.Solids.empty())
        Unplace(*b.Solids.back());
    while (!b.Triggers.empty())
        Unplace(*b.Triggers.back());
    RemoveBodyFromWorld(b);
    // Must follow the Unplace calls, which can mark the body dirty again.
    std::erase(dirtyBodies, &b);
    if (b.Moving) std::erase(movingBodies, &b);
    Unfollow(*b.OwnerPose, &b, nullptr);
    rb.state = nullptr;
    EraseOwned(bodyStates, &b);
}

// Colliders go before bodies, because taking out or placing a solid marks its body dirty and so
// adds to the list walked next. Retired shapes are freed last, once the rebuilt bodies no longer
// point at them.
void PhysicsWorldImpl::Flush() {
    if (dirtyColliders.empty() && dirtyBodies.empty()) return;
    restructured = true;
    // Disabled bodies are not rebuilt below, so this is where they leave the world.
    for (BodyState* b : dirtyBodies) {
        if (!b->Enabled) RemoveBodyFromWorld(*b);
    }
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
        ColliderState& s = *dirtyColliders[i];
        s.Dirty = false;
        Unplace(s);
        if (s.Enabled) Place(s);
    }
    dirtyColliders.clear();
    for (size_t i = 0; i < dirtyBodies.size(); ++i) {
        BodyState& b = *dirtyBodies[i];
        b.Dirty = false;
        if (b.Enabled) RebuildBody(b);
    }
    dirtyBodies.clear();
    retiredShapes.clear();
    retiredCompounds.clear();
}

// Expects the collider to be unplaced already, or it would be listed twice. A solid under a body
// becomes part of that body's shape; a trigger, or a collider with no body, gets a Bullet object
// of its own.
void PhysicsWorldImpl::Place(ColliderState& s) {
    const Collider& c = *s.Owner;
    const Transform& t = c.GetTransform();
    s.Stamp = t.ChangeStamp();
    s.Scale = t.LossyScale();
    MarkMoved(s);
    BodyState* body = FindBody(t);
    PrepareShape(s, body != nullptr);
    if (!s.Shape) return;  // no extent (such as a zero scale): touches nothing
    const btTransform pose = ColliderPose(c);
    s.Body = body;
    // The collider's pose as seen from the body: without rotation, a body at x = 10 and a collider
    // at x = 12 give an offset of 2.
    if (body) s.PoseInBody = PoseOf(body->Owner->GetTransform()).inverseTimes(pose);
    if (c.IsTrigger() || !body) {
        AddStandalone(s, pose);
        if (body) body->Triggers.push_back(&s);
    } else {
        s.PlacedAs = Placement::BodySolid;
        body->Solids.push_back(&s);
        MarkDirty(*body);
    }
}

// Keeps the shape the collider had when nothing that decides it changed; a pooled object handed
// out again then builds nothing.
void PhysicsWorldImpl::PrepareShape(ColliderState& s, bool moving) {
    const ShapeKey key = ShapeKeyOf(*s.Owner, s.Scale, moving);
    // An edited mesh forces a rebuild even when the key still fits.
    if (s.Shape && !s.MeshEdited && s.Shape->Key.Fits(key)) return;
    RetireShape(s);
    s.MeshEdited = false;
    s.Shape = MakeShape(*s.Owner, s.Scale, moving);
    if (!s.Shape) return;
    s.Shape->Key = key;
    // Ids are not reused, so CompoundFits can tell a new shape from an old one even if it lands at
    // the same address.
    s.Shape->Id = ++lastShapeId;
}

void PhysicsWorldImpl::RetireShape(ColliderState& s) {
    // A body's compound may still point at the shape until the body is rebuilt.
    if (s.Shape) retiredShapes.push_back(std::move(s.Shape));
}

void PhysicsWorldImpl::AddStandalone(ColliderState& s, const btTransform& pose) {
    const bool trigger = s.Owner->IsTrigger();
    const bool ghost =
        s.Object && s.Object->getInternalType() == btCollisionObject::CO_GHOST_OBJECT;
    // The Bullet object is reused unless the collider has switched between trigger and solid,
    // which need different classes.
    if (!s.Object || ghost != trigger) {
        s.Object = trigger ? std::make_unique<btPairCachingGhostObject>()
                           : std::make_unique<btCollisionObject>();
    }
    s.Object->setCollisionFlags(trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                              (s.Body ? 0 : btCollisionObject::CF_STATIC_OBJECT)
                                        : btCollisionObject::CF_STATIC_OBJECT);
    s.Object->setCollisionShape(s.Shape->Shape.get());
    s.Object->setWorldTransform(pose);
    s.Object->setUserPointer(&s.UserPointer);
    const int group = trigger ? (s.Body ? BodyTriggerGroup : StaticTriggerGroup) : StaticGroup;
    // Bullet computes the object's bounds from its shape and pose as it is added, so both must be
    // set by now.
    world->addCollisionObject(s.Object.get(), group, MaskOf(group));
    // Bodies' triggers follow them and keep their bounds fresh; static objects sleep. A reused
    // object may come back from the other side.
    s.Object->forceActivationState(s.Body ? ACTIVE_TAG : ISLAND_SLEEPING);
    s.Object->setDeactivationTime(0);
    s.PlacedAs = s.Body ? Placement::BodyTrigger : Placement::Standalone;
    if (trigger) AddToSlots(ghosts, &s, s.GhostSlot);
}

// The Bullet object leaves the world but is kept for AddStandalone to reuse.
void PhysicsWorldImpl::Unplace(ColliderState& s) {
    if (ObjectPlaced(s)) world->removeCollisionObject(s.Object.get());
    RemoveFromSlots(ghosts, s.GhostSlot, &ColliderState::GhostSlot);
    if (s.Body) {
        std::erase(s.Body->Solids, &s);
        std::erase(s.Body->Triggers, &s);
        // Only solids are part of the body's shape, so removing a trigger needs no rebuild.
        if (s.PlacedAs == Placement::BodySolid) MarkDirty(*s.Body);
    }
    s.Body = nullptr;
    s.PlacedAs = Placement::None;
}

void PhysicsWorldImpl::RemoveBodyFromWorld(BodyState& b) {
    if (!b.InWorld) return;
    world->removeRigidBody(b.Body.get());
    b.InWorld = false;
}

void PhysicsWorldImpl::SaveMotion(BodyState& b) {
    if (!b.InWorld) return;
    Rigidbody& rb = *b.Owner;
    // Read before the kinematic return, so that RebuildBody can put any body back to sleep.
    rb.sleeping = b.Body->getActivationState() == ISLAND_SLEEPING;
    // What the body was in the world, not what the component has just been switched to.
    if (b.Body->isKinematicObject()) return;
    rb.velocity = FromBt(b.Body->getLinearVelocity());
    // Bullet works in radians per second and the component in degrees; RebuildBody converts back.
    rb.angularVelocity = FromBt(b.Body->getAngularVelocity()) * Mathf::Rad2Deg;
}

// A lone solid that sits exactly at the body's pose is used directly, without a compound.
// Otherwise the old compound is kept if it holds the same shapes, or a new one is built. A body
// without solids gets an empty compound.
btCollisionShape* PhysicsWorldImpl::BuildBodyShape(BodyState& b) {
    if (b.Solids.size() == 1 && SamePose(b.Solids[0]->PoseInBody, btTransform::getIdentity())) {
        RetireCompound(b);
        b.Solids[0]->Child = 0;
        return b.Solids[0]->Shape->Shape.get();
    }
    if (CompoundFits(b)) {
        // The same shapes came back: only their poses may have changed.
        for (size_t i = 0; i < b.Solids.size(); ++i) {
            b.Solids[i]->Child = static_cast<int>(i);
            // Passing false puts off the bounds update, which is done once after the loop.
            b.Compound->updateChildTransform(static_cast<int>(i), b.Solids[i]->PoseInBody, false);
        }
        b.Compound->recalculateLocalAabb();
        return b.Compound.get();
    }
    RetireCompound(b);
    b.Compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.Solids.size()));
    for (size_t i = 0; i < b.Solids.size(); ++i) {
        b.Solids[i]->Child = static_cast<int>(i);
        b.Compound->addChildShape(b.Solids[i]->PoseInBody, b.Solids[i]->Shape->Shape.get());
        // Recorded in the same order as the children, as CompoundFits compares them by position.
        b.CompoundShapes.push_back(b.Solids[i]->Shape->Id);
    }
    return b.Compound.get();
}

// Order counts: shapes 4 and 9 do not fit a compound built from 9 and 4, because child indices
// would no longer match.
bool PhysicsWorldImpl::CompoundFits(const BodyState& b) const {
    if (!b.Compound || b.CompoundShapes.size() != b.Solids.size()) return false;
    for (size_t i = 0; i < b.Solids.size(); ++i) {
        if (b.Solids[i]->Shape->Id != b.CompoundShapes[i]) return false;
    }
    return true;
}

// The compound is set aside rather than freed, since the Bullet body points at it until
// RebuildBody gives it another shape.
void PhysicsWorldImpl::RetireCompound(BodyState& b) {
    if (b.Compound) retiredCompounds.push_back(std::move(b.Compound));
    b.CompoundShapes.clear();
}

// The body is out of the world while its shape, flags and mass change, and is added back under the
// group that suits its kinematic setting.
void PhysicsWorldImpl::RebuildBody(BodyState& b) {
    RemoveBodyFromWorld(b);
    Rigidbody& rb = *b.Owner;
    btCollisionShape* shape = BuildBodyShape(b);
    if (!b.Body) {
        b.Body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shape));
        b.Body->setUserPointer(&b.UserPointer);
        b.Body->setSleepingThresholds(0.1f, 0.15f);
    } else {
        b.Body->setCollisionShape(shape);
    }
    const btTransform pose = PoseOf(rb.GetTransform());
    b.Body->setWorldTransform(pose);
    b.Body->setInterpolationWorldTransform(pose);
    b.Stamp = rb.GetTransform().ChangeStamp();
    ApplyMotionSettings(b);
    const int group = rb.isKinematic ? KinematicGroup : DynamicGroup;
    world->addRigidBody(b.Body.get(), group, MaskOf(group));
    b.InWorld = true;
    if (!rb.isKinematic) {
        // Velocities come from the component, so the factors are applied here again to keep frozen
        // axes still.
        b.Body->setLinearVelocity(ToBt(rb.velocity) * b.Body->getLinearFactor());
        b.Body->setAngularVelocity(ToBt(rb.angularVelocity * Mathf::Deg2Rad) *
                                   b.Body->getAngularFactor());
        b.Body->applyCentralForce(ToBt(rb.pendingForce));
        b.Body->applyTorque(ToBt(rb.pendingTorque));
    }
    // Cleared once handed over, so the next rebuild does not apply them twice. For a kinematic
    // body they are simply dropped.
    rb.pendingForce = rb.pendingTorque = Vector3::Zero();
    if (rb.sleeping) {
        b.Body->setActivationState(ISLAND_SLEEPING);
    } else {
        // Forced, because Bullet otherwise ignores the call for kinematic bodies.
        b.Body->activate(true);
    }
    UpdateFollowers(b);
}

// Needs the shape and pose set beforehand, since inertia is computed from both.
void PhysicsWorldImpl::ApplyMotionSettings(BodyState& b) {
    const Rigidbody& rb = *b.Owner;
    btRigidBody& body = *b.Body;
    // Setting a mass of 0 makes Bullet mark the body static. The flags are therefore worked out on
    // a copy and written back after the mass is set.
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb.isKinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        flags =
            (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        // Bullet takes a mass of 0 to mean static, so a dynamic body gets at least 0.0001.
        const float mass = std::max(rb.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        flags &= ~btCollisionObject::CF_STATIC_OBJECT;
    }
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    const bool gravity = rb.useGravity && !rb.isKinematic;
    // Without this flag, adding a dynamic body to the world would overwrite its gravity with the
    // world's.
    body.setFlags(gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    // Bullet stores gravity as a force scaled by mass, so the mass must be set first.
    body.setGravity(gravity ? world->getGravity() : btVector3(0, 0, 0));
    body.setDamping(BulletDamping(rb.drag, FixedStep()),
                    BulletDamping(rb.angularDrag, FixedStep()));
    // A frozen axis gets factor 0 and a free one 1: with only FreezePositionY set, the linear
    // factor is (1, 0, 1).
    auto factor = [&](uint8_t bit) { return (rb.constraints & bit) ? 0.0f : 1.0f; };
    body.setLinearFactor(
        btVector3(factor(FreezePositionX), factor(FreezePositionY), factor(FreezePositionZ)));
    body.setAngularFactor(
        btVector3(factor(FreezeRotationX), factor(FreezeRotationY), factor(FreezeRotationZ)));
    // Frozen axes hold still from now on, whatever the body was doing.
    body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
    body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());
}

}  // namespace crumb
