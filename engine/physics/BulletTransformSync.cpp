// Keeping Bullet and the transforms in step: what the game moved goes into the world before a
// step, and what the step moved comes back to the transforms after it.
#include <algorithm>

#include "engine/physics/BulletInternal.hpp"

namespace crumb {

using namespace detail;

namespace {

template <class List>
void InSlotOrder(List& list) {
    std::sort(list.begin(), list.end(),
              [](const auto* a, const auto* b) { return a->Slot < b->Slot; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool ByPose(const PoseFollowers& f, const TransformPose* pose) {
    return std::less<>()(f.Pose, pose);
}

// Calls `f` with the pose and the remembered stamp of a body and of each collider that moves
// with it: what its write-back touches (a child's pose changes with its parent's). Another body
// below it is not among them: its pose moved by the write is a teleport for it.
template <class F>
void ForEachPoseOf(BodyState& b, F&& f) {
    f(const_cast<TransformPose&>(*b.OwnerPose), b.Stamp);
    for (ColliderState* s : b.Solids)
        f(const_cast<TransformPose&>(*s->OwnerPose), s->Stamp);
    for (ColliderState* s : b.Triggers)
        f(const_cast<TransformPose&>(*s->OwnerPose), s->Stamp);
}

}  // namespace

// The enabled body that what sits at `t` moves with: on its own object or the nearest ancestor.
BodyState* PhysicsWorldImpl::FindBody(const Transform& t) const {
    for (const Transform* at = &t; at; at = at->Parent()) {
        auto* rb = at->GetGameObject().GetComponent<Rigidbody>();
        if (rb && rb->state && rb->state->Enabled) return rb->state;
    }
    return nullptr;
}

void PhysicsWorldImpl::UpdateFollowers(BodyState& b) {
    if (b.Triggers.empty()) return;
    const btTransform& pose = b.Body->getWorldTransform();
    for (ColliderState* s : b.Triggers)
        s->Object->setWorldTransform(pose * s->PoseInBody);
}

void PhysicsWorldImpl::Follow(const TransformPose& pose, BodyState* b, ColliderState* s) {
    PoseFollowers* f = FollowersOf(&pose);
    if (!f) {
        auto at = std::lower_bound(followers.begin(), followers.end(), &pose, ByPose);
        f = &*followers.insert(at, {&pose, pose.Owner(), nullptr, nullptr});
    }
    if (b) f->Body = b;
    if (s) {
        s->NextOnPose = f->Colliders;
        f->Colliders = s;
    }
    const_cast<TransformPose&>(pose).SetFollowed(true);
}

void PhysicsWorldImpl::Unfollow(const TransformPose& pose, const BodyState* b,
                                const ColliderState* s) {
    PoseFollowers* f = FollowersOf(&pose);
    if (!f) return;
    if (b && f->Body == b) f->Body = nullptr;
    for (ColliderState** link = &f->Colliders; s && *link; link = &(*link)->NextOnPose) {
        if (*link != s) continue;
        *link = s->NextOnPose;
        break;
    }
    if (f->Body || f->Colliders) return;
    // The transform may be gone already, its pose taken by another.
    if (pose.Owner() == f->Owner) const_cast<TransformPose&>(pose).SetFollowed(false);
    followers.erase(followers.begin() + (f - followers.data()));
}

PoseFollowers* PhysicsWorldImpl::FollowersOf(const TransformPose* pose) {
    auto at = std::lower_bound(followers.begin(), followers.end(), pose, ByPose);
    return at != followers.end() && at->Pose == pose ? &*at : nullptr;
}

// The bodies and colliders whose transforms changed, or that have a move pending, each once and
// in the order of the world's lists: Bullet then sees the same calls as if all were looked at.
void PhysicsWorldImpl::CollectChanged() {
    bodiesToSync.clear();
    collidersToSync.clear();
    scene.TakeFollowedChanges(changedPoses);
    for (const TransformPose* pose : changedPoses) {
        const PoseFollowers* f = FollowersOf(pose);
        if (!f) continue;
        if (f->Body && f->Body->Slot >= 0) bodiesToSync.push_back(f->Body);
        for (ColliderState* s = f->Colliders; s; s = s->NextOnPose) {
            if (s->Slot >= 0) collidersToSync.push_back(s);
        }
    }
    // A body out of the world keeps its move for when it comes back.
    std::erase_if(movingBodies, [this](BodyState* b) {
        if (b->Slot < 0 || !b->InWorld) return false;
        b->Moving = false;
        bodiesToSync.push_back(b);
        return true;
    });
    InSlotOrder(bodiesToSync);
    InSlotOrder(collidersToSync);
}

void PhysicsWorldImpl::SyncFromTransforms() {
    CollectChanged();
    for (BodyState* b : bodiesToSync) {
        if (b->InWorld) SyncBody(*b);
    }
    for (BodyState* b : bodies) {
        if (!b->InWorld) continue;
        const bool active = b->Body->isActive();
        awakeBodies += active;
        b->PreStepVelocity = active ? b->Body->getLinearVelocity() : btVector3(0, 0, 0);
    }
    for (ColliderState* s : collidersToSync)
        SyncCollider(*s);
    Flush();
}

void PhysicsWorldImpl::SyncBody(BodyState& b) {
    Rigidbody& rb = *b.Owner;
    const Transform& t = *b.OwnerTransform;
    btRigidBody& body = *b.Body;
    const bool moved = b.OwnerPose->ChangeStamp() != b.Stamp;
    if (!moved && !b.HasMovePosition && !b.HasMoveRotation) return;
    btTransform pose = moved ? PoseOf(t) : body.getWorldTransform();
    b.Stamp = t.ChangeStamp();
    if (b.HasMovePosition) pose.setOrigin(ToBt(b.MovePosition));
    if (b.HasMoveRotation) pose.setRotation(ToBt(b.MoveRotation));
    b.WriteBack = b.HasMovePosition || b.HasMoveRotation;
    b.HasMovePosition = b.HasMoveRotation = false;
    body.setWorldTransform(pose);
    // A kinematic body keeps its previous pose as the step's start, so it gets the velocity
    // that carries it here and pushes what it meets; a dynamic body is placed.
    if (!rb.isKinematic) body.setInterpolationWorldTransform(pose);
    // Its bounds follow in the step, which updates those of every awake body first.
    body.activate(true);
    UpdateFollowers(b);
}

void PhysicsWorldImpl::SyncCollider(ColliderState& s) {
    const uint32_t stamp = s.OwnerPose->ChangeStamp();
    if (stamp == s.Stamp) return;
    s.Stamp = stamp;
    const Transform& t = *s.OwnerTransform;
    if (!Vector3::Approximately(t.LossyScale(), s.Scale, 1e-6f) || FindBody(t) != s.Body) {
        MarkDirty(s);
        return;
    }
    const btTransform pose = ColliderPose(*s.Owner);
    switch (s.PlacedAs) {
        case Placement::Standalone:
            s.Object->setWorldTransform(pose);
            world->updateSingleAabb(s.Object.get());
            MarkMoved(s);
            break;
        case Placement::BodyTrigger:
            s.PoseInBody = s.Body->Body->getWorldTransform().inverseTimes(pose);
            s.Object->setWorldTransform(pose);
            break;
        case Placement::BodySolid: {
            const btTransform local = s.Body->Body->getWorldTransform().inverseTimes(pose);
            if (SamePose(local, s.PoseInBody)) break;
            s.PoseInBody = local;
            if (s.Body->Compound) {
                s.Body->Compound->updateChildTransform(s.Child, local, true);
                s.Body->Body->activate(true);
            } else {
                MarkDirty(*s.Body);
            }
            break;
        }
        case Placement::None:
            break;
    }
}

// The bodies that may need it, in the order of the world's list: a body below another is written
// after it or before it as it was when every body was visited. Those awake after the step are
// the world's; a body moved by MovePosition or MoveRotation was woken by its sync.
void PhysicsWorldImpl::WriteBack() {
    NextAwakeMark();
    PooledVector<BodyState*>& visit = world->AwakeBodies;
    for (BodyState* b : bodiesToSync) {
        if (b->WriteBack) visit.push_back(b);
    }
    InSlotOrder(visit);
    for (BodyState* b : visit) {
        const btRigidBody& body = *b->Body;
        const bool active = body.isActive();
        if (active) MarkAwake(*b);
        const bool follows = active && !body.isKinematicObject();
        if (!follows && !b->WriteBack) continue;
        b->WriteBack = false;
        // Written by physics, not by the game: the poses are not noted as changed for the next
        // step, and their stamps are remembered so that this is no teleport. A move by the game
        // after this notes them again.
        ForEachPoseOf(*b, [](TransformPose& p, uint32_t&) { p.SetFollowed(false); });
        Transform& t = *b->OwnerTransform;
        const btTransform& pose = b->Body->getWorldTransform();
        t.SetPosition(FromBt(pose.getOrigin()));
        const Quaternion rotation = FromBt(pose.getRotation());
        if (!(rotation == t.Rotation())) t.SetRotation(rotation);
        ForEachPoseOf(*b, [](TransformPose& p, uint32_t& stamp) {
            p.SetFollowed(true);
            stamp = p.ChangeStamp();
        });
        UpdateFollowers(*b);
    }
}

}  // namespace crumb
