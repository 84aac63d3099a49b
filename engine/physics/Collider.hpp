#pragma once
// Collision shapes attached to game objects. A collider on an object with a rigid body, or on a
// descendant of one, moves with that body; any other collider is static. A trigger collider
// pushes nothing and reports what enters and leaves it.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class Rigidbody;
class PhysicsWorldImpl;
namespace detail {
struct ColliderState;
}

enum class ColliderType : uint8_t { Box, Sphere, Capsule, Mesh };
enum class Axis : uint8_t { X, Y, Z };

class Collider : public Component {
public:
    ColliderType Type() const { return type; }

    bool IsTrigger() const { return isTrigger; }
    void SetIsTrigger(bool value);
    // Offset of the shape in the object's local space (scaled with the object).
    Vector3 Center() const { return center; }
    void SetCenter(Vector3 value);

    // The body this collider moves with: on its own object or the nearest ancestor; null when
    // static or not in the world.
    Rigidbody* AttachedRigidbody() const;

    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

protected:
    explicit Collider(ColliderType kind) : type(kind) {}
    // Scene-file fields shared by every shape; read before the collider joins the world.
    template <class V>
    void ReflectCommon(V& v) {
        v("IsTrigger", isTrigger);
        v("Center", center);
    }
    // Rebuilds the shape before the next step or query.
    void ShapeChanged();

private:
    friend class PhysicsWorldImpl;

    ColliderType type;
    bool isTrigger = false;
    Vector3 center;
    detail::ColliderState* state = nullptr;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(ColliderType::Box) {}
    template <class V>
    void Reflect(V& v) {
        ReflectCommon(v);
        v("Size", size);
    }
    Vector3 Size() const { return size; }
    void SetSize(Vector3 value);

private:
    Vector3 size = Vector3::One();
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(ColliderType::Sphere) {}
    template <class V>
    void Reflect(V& v) {
        ReflectCommon(v);
        v("Radius", radius);
    }
    float Radius() const { return radius; }
    void SetRadius(float value);

private:
    float radius = 0.5f;
};

// Height is the whole length along the axis, caps included.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(ColliderType::Capsule) {}
    template <class V>
    void Reflect(V& v) {
        ReflectCommon(v);
        v("Radius", radius);
        v("Height", height);
        v("Direction", direction);
    }
    float Radius() const { return radius; }
    void SetRadius(float value);
    float Height() const { return height; }
    void SetHeight(float value);
    Axis Direction() const { return direction; }
    void SetDirection(Axis value);

private:
    float radius = 0.5f;
    float height = 2.0f;
    Axis direction = Axis::Y;
};

// A triangle mesh when static; the convex hull of its vertices when it moves with a body.
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(ColliderType::Mesh) {}
    // Three indices per triangle; indices past the vertex list are refused (the mesh is left
    // unchanged and false is returned).
    bool SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> indices);
    const std::vector<Vector3>& Vertices() const { return vertices; }
    const std::vector<uint32_t>& Indices() const { return indices; }
    // Whole triangles whose indices stay inside the vertex list. A mesh from a scene file that
    // is not gets no shape (and a warning), like an empty one.
    bool IsValidMesh() const;

    template <class V>
    void Reflect(V& v) {
        ReflectCommon(v);
        v("Vertices", vertices);
        v("Indices", indices);
    }

private:
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
};

struct ContactPoint {
    Vector3 Point;
    // Points from the other collider towards this one.
    Vector3 Normal;
    // Negative while the shapes overlap.
    float Separation = 0;
};

// The points of one contact, held in place: a contact keeps at most four points, so a notice
// carries them without a heap allocation.
class ContactPoints {
public:
    static constexpr size_t Capacity = 4;

    // A point beyond the capacity is dropped.
    void Add(const ContactPoint& point) {
        if (count < Capacity) points[count++] = point;
    }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    ContactPoint& operator[](size_t i) { return points[i]; }
    const ContactPoint& operator[](size_t i) const { return points[i]; }
    ContactPoint* begin() { return points.data(); }
    ContactPoint* end() { return points.data() + count; }
    const ContactPoint* begin() const { return points.data(); }
    const ContactPoint* end() const { return points.data() + count; }

private:
    std::array<ContactPoint, Capacity> points{};
    size_t count = 0;
};

// What a collision notice tells its receiver. The pointers are valid during the notice only.
struct Collision {
    Collider* ThisCollider = nullptr;
    Collider* Other = nullptr;
    Rigidbody* OtherRigidbody = nullptr;
    // Empty in an exit notice.
    ContactPoints Contacts;
    // The receiver's velocity minus the other's, just before the step that began the contact.
    Vector3 RelativeVelocity;

    GameObject& GetGameObject() const { return Other->GetGameObject(); }
    bool CompareTag(std::string_view tag) const { return Other->CompareTag(tag); }
};

}  // namespace crumb
