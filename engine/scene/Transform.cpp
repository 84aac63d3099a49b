/*
 * Keeps each transform's place in a tree and works out its world position, rotation and scale on
 * demand. Getters call Refresh, which, if the pose is dirty, brings the parent up to date first
 * and combines its world values with the local ones. Local position and scale live in the pose, in
 * memory from the scene; the local rotation and the cached world values live in the transform.
 * SetParent moves a transform between parents or the scene's roots and can rewrite the local
 * values to hold the world ones.
 */
#include "engine/scene/Transform.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

Transform::Transform(GameObject& owner)
    : pose(new (owner.GetScene().poseMemory.Allocate()) TransformPose(*this, GetHandle())),
      gameObject(&owner) {}

Transform::~Transform() {
    pose->owner = {};
    gameObject->GetScene().poseMemory.Free(pose);
}

void TransformPose::MarkChildrenDirty() {
    for (Transform* child : transform->children)
        child->MarkDirty();
    belowUnseen = true;
}

// Clears the claim that nothing below has been looked at, from the parent upwards. It stops at the
// first pose without the claim, and so relies on those above being clear too; Attach sees to that
// for a new child.
void TransformPose::Seen() const {
    for (const Transform* up = transform->parent; up && up->pose->belowUnseen; up = up->parent)
        up->pose->belowUnseen = false;
}

void TransformPose::NoteChange() {
    noted = true;
    transform->GetGameObject().GetScene().followedChanges.push_back(this);
}

void TransformPose::SetPosition(Vector3 position) {
    if (hasParent) {
        transform->SetPosition(position);
    } else {
        SetLocalPosition(position);
    }
}

void Transform::MarkDirty() {
    pose->Changed();
}

void Transform::Refresh() const {
    if (!pose->dirty) return;
    const Vector3 localPosition = pose->localPosition;
    const Vector3 localScale = pose->localScale;
    if (parent) {
        // The parent comes first, since its cached values are used below. With the parent at x =
        // 10, scale 2 and no rotation, a local x of 1 becomes 10 + 2 * 1 = 12.
        parent->Refresh();
        worldRotation = parent->worldRotation * localRotation;
        worldScale = Vector3::Scale(parent->worldScale, localScale);
        worldPosition = parent->worldPosition +
                        parent->worldRotation * Vector3::Scale(parent->worldScale, localPosition);
    } else {
        worldRotation = localRotation;
        worldScale = localScale;
        worldPosition = localPosition;
    }
    pose->dirty = false;
    if (parent) pose->Seen();
}

Vector3 Transform::Position() const {
    Refresh();
    return worldPosition;
}

Quaternion Transform::Rotation() const {
    Refresh();
    return worldRotation;
}

Vector3 Transform::LossyScale() const {
    Refresh();
    return worldScale;
}

void Transform::SetPosition(Vector3 position) {
    SetLocalPosition(parent ? parent->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(Quaternion rotation) {
    SetLocalRotation(parent ? Quaternion::Inverse(parent->Rotation()) * rotation : rotation);
}

void Transform::SetLocalPosition(Vector3 position) {
    pose->SetLocalPosition(position);
}

void Transform::SetLocalRotation(Quaternion rotation) {
    localRotation = rotation.Normalized();
    // The local rotation is kept here and not in the pose, so the pose must be told.
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 scale) {
    pose->SetLocalScale(scale);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    Refresh();
    return worldPosition + worldRotation * Vector3::Scale(worldScale, local);
}

// Undoes TransformPoint in reverse order: position, then rotation, then scale. An axis of zero
// scale has no inverse and gives 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Refresh();
    Vector3 unrotated = Quaternion::Inverse(worldRotation) * (world - worldPosition);
    auto safeDivide = [](float v, float s) { return s == 0.0f ? 0.0f : v / s; };
    return {safeDivide(unrotated.x, worldScale.x), safeDivide(unrotated.y, worldScale.y),
            safeDivide(unrotated.z, worldScale.z)};
}

Vector3 Transform::TransformVector(Vector3 local) const {
    Refresh();
    return worldRotation * Vector3::Scale(worldScale, local);
}

void Transform::Translate(Vector3 delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, Space space) {
    Quaternion turn = Quaternion::Euler(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the transform's own axes; on the left, as below,
        // about the world's.
        SetLocalRotation(localRotation * turn);
    } else {
        SetRotation(turn * Rotation());
    }
}

void Transform::Rotate(Vector3 axis, float angleDegrees, Space space) {
    Quaternion turn = Quaternion::AngleAxis(angleDegrees, axis);
    if (space == Space::Self) {
        SetLocalRotation(localRotation * turn);
    } else {
        SetRotation(turn * Rotation());
    }
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 direction = target - Position();
    if (direction.SqrMagnitude() < Mathf::Epsilon) return;
    SetRotation(Quaternion::LookRotation(direction, worldUp));
}

// Leaves the world values and the scene's root list alone; SetParent saves the first beforehand
// and updates the second.
void Transform::Detach() {
    if (!parent) return;
    auto& siblings = parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent->pose->hasChildren = !siblings.empty();
    parent = nullptr;
    pose->hasParent = false;
}

void Transform::Attach(Transform* newParent) {
    parent = newParent;
    pose->hasParent = parent != nullptr;
    if (!parent) return;
    parent->children.push_back(this);
    parent->pose->hasChildren = true;
    // A parent that had no children has no belowUnseen, which would stop Seen() on its way up
    // when this one is looked at: the poses above it must not go on claiming this one unseen.
    for (Transform* up = parent; up; up = up->parent)
        up->pose->belowUnseen = false;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent) {
        if (t == &other) return true;
    }
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent) return;
    // IsChildOf counts a transform as its own child, so this refuses itself as a parent too. Both
    // checks come before any change, so a throw leaves the tree as it was.
    if (newParent && newParent->IsChildOf(*this)) {
        throw std::logic_error("cannot make '" + gameObject->Name() +
                               "' a child of its own descendant");
    }
    Scene& scene = gameObject->GetScene();
    if (scene.IsWalkingHierarchy()) {
        throw std::logic_error(
            "cannot re-parent '" + gameObject->Name() +
            "' while the scene walks its hierarchy; defer the move to a later step");
    }
    // Read while the old parent is still in place, because a refresh after the move would combine
    // the local values with the new parent.
    const Vector3 position = Position();
    const Quaternion rotation = Rotation();
    const Vector3 scale = LossyScale();
    if (parent) {
        Detach();
    } else {
        scene.RemoveRoot(*this);
    }
    if (newParent) {
        Attach(newParent);
    } else {
        scene.AddRoot(*this);
    }
    if (worldPositionStays) {
        // Solved against the new parent: world x 12 under an unrotated parent at 10 with scale 2
        // becomes local 1. The values are written past the setters, and the single MarkDirty below
        // covers all three.
        pose->localPosition = parent ? parent->InverseTransformPoint(position) : position;
        localRotation = parent ? Quaternion::Inverse(parent->Rotation()) * rotation : rotation;
        Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
        // No local scale can restore a world scale under a parent scale of zero, so the world
        // value is kept as the local one.
        auto safeDivide = [](float v, float s) { return s == 0.0f ? v : v / s; };
        pose->localScale = {safeDivide(scale.x, parentScale.x), safeDivide(scale.y, parentScale.y),
                            safeDivide(scale.z, parentScale.z)};
    }
    MarkDirty();
    scene.OnHierarchyChanged();
    gameObject->RefreshActiveInHierarchy();
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent)
        t = t->parent;
    return *t;
}

// Takes one name per level, among direct children only, and goes on with the first match without
// trying later children of the same name. An empty path returns this transform; null means a name
// was not found.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children) {
            if (child->gameObject->Name() == name) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

size_t Transform::GetSiblingIndex() const {
    const auto& siblings = parent ? parent->children : gameObject->GetScene().Roots();
    return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), this) -
                               siblings.begin());
}

void Transform::SetSiblingIndex(size_t index) {
    Scene& scene = gameObject->GetScene();
    auto& siblings = parent ? parent->children : scene.MutableRoots();
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    // The index counts places after the removal: in A, B, C, moving A to 1 gives B, A, C, and an
    // index past the end puts it last.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), this);
    scene.OnHierarchyChanged();
}

// The result starts with the root's own name, while Find starts from the names of children, so
// Find on the root needs the path without its first part.
std::string Transform::Path() const {
    std::string path = gameObject->Name();
    for (const Transform* up = parent; up; up = up->parent)
        path.insert(0, up->gameObject->Name() + "/");
    return path;
}

}  // namespace crumb
