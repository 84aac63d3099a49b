/*
 * Setters that change a collider's settings store the new value before calling ShapeChanged, which
 * has the shape rebuilt from it.
 */
#include "engine/physics/Collider.hpp"

namespace crumb {

void Collider::SetIsTrigger(bool value) {
    // An unchanged flag asks for no rebuild; the setters below ask for one even when given the
    // value they hold.
    if (isTrigger == value) return;
    isTrigger = value;
    ShapeChanged();
}

void Collider::SetCenter(Vector3 value) {
    center = value;
    ShapeChanged();
}

void BoxCollider::SetSize(Vector3 value) {
    size = value;
    ShapeChanged();
}

void SphereCollider::SetRadius(float value) {
    radius = value;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float value) {
    radius = value;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float value) {
    height = value;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(Axis value) {
    direction = value;
    ShapeChanged();
}

namespace {

// With 4 vertices, index 3 passes and 4 fails; two empty lists pass, as 0 is a multiple of 3.
bool WholeTrianglesWithin(const std::vector<Vector3>& vertices,
                          const std::vector<uint32_t>& indices) {
    if (indices.size() % 3 != 0) return false;
    for (uint32_t index : indices) {
        if (index >= vertices.size()) return false;
    }
    return true;
}

}  // namespace

// Reflect fills both lists without SetMesh's check, so they may fail here.
bool MeshCollider::IsValidMesh() const {
    return WholeTrianglesWithin(vertices, indices);
}

bool MeshCollider::SetMesh(std::vector<Vector3> newVertices, std::vector<uint32_t> newIndices) {
    // Tested before either move, so a refusal leaves the old mesh whole.
    if (!WholeTrianglesWithin(newVertices, newIndices)) return false;
    vertices = std::move(newVertices);
    indices = std::move(newIndices);
    ShapeChanged();
    return true;
}

}  // namespace crumb
