#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class GameObject;
class Transform;

enum class Space { Self, World };

// The part of a transform that a position or a scale write touches. Poses live in a dense store
// of their scene, apart from their transforms, so that a system writing thousands of transforms
// a frame (tweens, physics) streams through small records in memory order. A pose lives as long
// as its transform and never moves.
//
// Its memory stays with the scene. Once its transform is gone, a pose reads as owned by nobody
// until another transform takes it, so whoever keeps a pointer to a pose can tell by the owner's
// handle whether it still belongs to the transform it meant, without asking the handle table.
class TransformPose {
public:
    // The handle of the transform this pose belongs to; null once it is gone.
    Handle Owner() const { return owner; }
    // Its transform's change stamp (Transform::ChangeStamp), read without going through it.
    uint32_t ChangeStamp() const {
        if (hasParent) Seen();
        return changeStamp;
    }
    Transform& GetTransform() const { return *transform; }
    Vector3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vector3 position) {
        localPosition = position;
        Changed();
    }
    Vector3 LocalScale() const { return localScale; }
    void SetLocalScale(Vector3 scale) {
        localScale = scale;
        Changed();
    }
    // The world position: written here when the transform is a root, through it otherwise.
    void SetPosition(Vector3 position);
    // A followed pose notes itself in its scene's list of changed followed poses
    // (Scene::TakeFollowedChanges) at its first change after each take, so that a mirror of
    // thousands of transforms visits only the few that moved.
    void SetFollowed(bool value) {
        followed = value;
        if (value && !noted && hasParent) Seen();
    }

private:
    friend class Transform;
    friend class Scene;
    TransformPose(Transform& of, Handle handle) : owner(handle), transform(&of) {}
    void Changed() {
        ++changeStamp;
        dirty = true;
        if (followed && !noted) NoteChange();
        if (hasChildren && !belowUnseen) MarkChildrenDirty();
    }
    void MarkChildrenDirty();
    void NoteChange();
    // Its world pose, stamp or following was looked at: the poses above it lose belowUnseen.
    void Seen() const;

    Handle owner;  // first: the part of a freed pose that stays readable
    Vector3 localPosition;
    uint32_t changeStamp = 0;
    Vector3 localScale = Vector3::One();
    mutable bool dirty = true;  // the world pose in the transform is out of date
    bool hasParent = false;
    bool hasChildren = false;
    // One byte for these, so that a pose stays 48 bytes.
    bool followed : 1 = false;
    bool noted : 1 = false;  // in the scene's list of changed followed poses
    // Every pose below this one is out of date, has a stamp that grew since anyone read it and,
    // if followed, is noted: a change here has nothing to tell them, which spares the walk of a
    // figure's limbs at each of the several writes a step makes to the figure. Cleared on every
    // pose above one that is looked at (Seen); set only where every pose below that has
    // children has it too.
    mutable bool belowUnseen : 1 = false;
    Transform* transform;
};

class Transform : public Object {
public:
    explicit Transform(GameObject& owner);
    ~Transform();

    // What position and scale writes touch; see TransformPose.
    TransformPose& Pose() { return *pose; }
    const TransformPose& Pose() const { return *pose; }

    GameObject& GetGameObject() const { return *gameObject; }

    // World space.
    Vector3 Position() const;
    void SetPosition(Vector3 position);
    Quaternion Rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // The product of the scales up the hierarchy (no skew).
    Vector3 LossyScale() const;

    // Relative to the parent.
    Vector3 LocalPosition() const { return pose->localPosition; }
    void SetLocalPosition(Vector3 position);
    Quaternion LocalRotation() const { return localRotation; }
    void SetLocalRotation(Quaternion rotation);
    Vector3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    Vector3 LocalScale() const { return pose->localScale; }
    void SetLocalScale(Vector3 scale);

    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    void SetForward(Vector3 forward) { SetRotation(Quaternion::LookRotation(forward)); }

    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(Rotation()) * world;
    }
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformVector(Vector3 local) const;

    void Translate(Vector3 delta, Space space = Space::Self);
    void Rotate(Vector3 eulerDegrees, Space space = Space::Self);
    void Rotate(Vector3 axis, float angleDegrees, Space space = Space::Self);
    // Turns forward towards `target`, keeping up as close to `worldUp` as it can.
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::Up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::Up()) {
        LookAt(target.Position(), worldUp);
    }

    // Hierarchy.
    Transform* Parent() const { return parent; }
    // The object's names from the scene root down, joined by '/', as Scene::Find takes them.
    std::string Path() const;
    // Re-parents; keeps the world pose unless `worldPositionStays` is false. Fails (throws
    // std::logic_error) while the scene walks its hierarchy: defer the move to a later step.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform& Root();
    size_t ChildCount() const { return children.size(); }
    Transform* GetChild(size_t index) const {
        return index < children.size() ? children[index] : nullptr;
    }
    const PooledVector<Transform*>& Children() const { return children; }
    // A descendant by a "/"-separated path of names, such as "UI/SliderPanel"; null if none.
    Transform* Find(std::string_view path) const;
    size_t GetSiblingIndex() const;
    void SetSiblingIndex(size_t index);
    bool IsChildOf(const Transform& other) const;

    // Grows whenever the world pose of this transform changes, also through a parent, so that
    // a mirror of it (a physics body, a renderer) can tell it must follow.
    uint32_t ChangeStamp() const { return pose->ChangeStamp(); }

private:
    friend class Scene;
    friend class GameObject;
    friend class TransformPose;

    void MarkDirty();
    void Refresh() const;
    void Detach();
    void Attach(Transform* newParent);

    TransformPose* pose;
    Transform* parent = nullptr;
    PooledVector<Transform*> children;
    // The rest of the local pose and the world pose it yields.
    Quaternion localRotation;
    mutable Vector3 worldPosition;
    mutable Quaternion worldRotation;
    GameObject* gameObject;
    mutable Vector3 worldScale = Vector3::One();
};

}  // namespace crumb
