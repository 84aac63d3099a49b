// Bullet shapes built from our colliders, at the scale of their objects.
#include <algorithm>

#include "engine/physics/BulletInternal.hpp"
#include "engine/scene/Log.hpp"

namespace crumb {

namespace detail {

namespace {

// In world units, after scaling: a box, sphere or capsule thinner than this gets no shape at all.
constexpr float MinExtent = 1e-5f;

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Takes ownership of a shape fresh from new, so callers must not delete it afterwards.
std::unique_ptr<ShapeHolder> Hold(btCollisionShape* shape) {
    auto holder = std::make_unique<ShapeHolder>();
    holder->Shape.reset(shape);
    return holder;
}

std::unique_ptr<ShapeHolder> MakeBox(const BoxCollider& box, Vector3 scale) {
    // A size of (2, 4, 6) at scale (1, 0.5, 1) gives half extents (1, 1, 3), which is what
    // Bullet's box takes.
    Vector3 half = Vector3::Scale(Abs(box.Size()), scale) * 0.5f;
    if (std::min({half.x, half.y, half.z}) < MinExtent) return nullptr;
    return Hold(new btBoxShape(ToBt(half)));
}

std::unique_ptr<ShapeHolder> MakeSphere(const SphereCollider& sphere, Vector3 scale) {
    // The largest axis decides, since a sphere can't stretch: radius 0.5 at scale (1, 3, 2)
    // becomes 1.5.
    float radius = std::fabs(sphere.Radius()) * std::max({scale.x, scale.y, scale.z});
    if (radius < MinExtent) return nullptr;
    return Hold(new btSphereShape(radius));
}

std::unique_ptr<ShapeHolder> MakeCapsule(const CapsuleCollider& capsule, Vector3 scale) {
    const float s[3] = {scale.x, scale.y, scale.z};
    const int axis = static_cast<int>(capsule.Direction());
    // The larger scale of the two axes across the capsule; for axis 1 those are s[2] and s[0].
    const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    const float radius = std::fabs(capsule.Radius()) * radial;
    const float height = std::fabs(capsule.Height()) * s[axis];
    if (radius < MinExtent) return nullptr;
    // Height spans the caps, while Bullet wants only the distance between their centres: height 2
    // with radius 0.5 leaves 1. A height below the diameter is clamped to 0, leaving a ball.
    const float cylinder = std::max(0.0f, height - 2 * radius);
    switch (capsule.Direction()) {
        case Axis::X:
            return Hold(new btCapsuleShapeX(radius, cylinder));
        case Axis::Z:
            return Hold(new btCapsuleShapeZ(radius, cylinder));
        default:
            return Hold(new btCapsuleShape(radius, cylinder));
    }
}

std::unique_ptr<ShapeHolder> MakeHull(const MeshCollider& mesh, Vector3 scale) {
    auto* hull = new btConvexHullShape();
    for (Vector3 v : mesh.Vertices())
        hull->addPoint(ToBt(Vector3::Scale(v, scale)), false);
    // The points were added with the bounds update held back, so it runs once here instead of once
    // per point.
    hull->recalcLocalAabb();
    hull->setMargin(0.01f);
    btVector3 lo, hi;
    hull->getAabb(btTransform::getIdentity(), lo, hi);
    if ((hi - lo).length() < 0.03f) {  // a point or nothing: the margin alone
        delete hull;
        return nullptr;
    }
    return Hold(hull);
}

// Bullet reads the vertex and index arrays in place, so the holder keeps scaled copies beside the
// shape. They must be complete before the shape is built, as its tree is made from them, and must
// not be resized while it lives.
std::unique_ptr<ShapeHolder> MakeTriangleMesh(const MeshCollider& mesh, Vector3 scale) {
    if (mesh.Indices().size() < 3) return nullptr;
    auto holder = std::make_unique<ShapeHolder>();
    holder->MeshVertices.reserve(3 * mesh.Vertices().size());
    for (Vector3 v : mesh.Vertices()) {
        Vector3 p = Vector3::Scale(v, scale);
        holder->MeshVertices.insert(holder->MeshVertices.end(), {p.x, p.y, p.z});
    }
    holder->MeshIndices.assign(mesh.Indices().begin(), mesh.Indices().end());
    // Six indices make two triangles; the strides are in bytes, for tightly packed triples.
    holder->MeshArrays = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(holder->MeshIndices.size() / 3), holder->MeshIndices.data(),
        static_cast<int>(3 * sizeof(int)), static_cast<int>(mesh.Vertices().size()),
        holder->MeshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    holder->Shape = std::make_unique<btBvhTriangleMeshShape>(holder->MeshArrays.get(), true);
    return holder;
}

}  // namespace

// Gathers the values MakeShape builds from. Scale and sizes keep their sign here though MakeShape
// drops it, so a mirrored object gets a different key for an equal shape. A mesh's vertices and
// indices are not included.
ShapeKey ShapeKeyOf(const Collider& c, Vector3 scale, bool moving) {
    ShapeKey key;
    key.Type = c.Type();
    key.Scale = scale;
    switch (c.Type()) {
        case ColliderType::Box:
            key.Size = static_cast<const BoxCollider&>(c).Size();
            break;
        case ColliderType::Sphere:
            key.Size.x = static_cast<const SphereCollider&>(c).Radius();
            break;
        case ColliderType::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(c);
            // Three unrelated numbers share one vector: radius 0.5, height 2 and direction 1
            // become (0.5, 2, 1).
            key.Size = {capsule.Radius(), capsule.Height(),
                        static_cast<float>(capsule.Direction())};
            break;
        }
        case ColliderType::Mesh:
            // A hull when it moves, a triangle mesh when static.
            key.Moving = moving;
            break;
    }
    return key;
}

// Counts the Bullet object alone, without a mesh's points, indices or tree.
size_t ShapeBytes(const Collider& c) {
    switch (c.Type()) {
        case ColliderType::Box:
            return sizeof(btBoxShape);
        case ColliderType::Sphere:
            return sizeof(btSphereShape);
        case ColliderType::Capsule:
            return sizeof(btCapsuleShape);
        case ColliderType::Mesh:
            // Whether the mesh moves isn't known here, so the larger of its two possible shapes is
            // taken.
            return std::max(sizeof(btConvexHullShape), sizeof(btBvhTriangleMeshShape));
    }
    return 0;
}

// Null means the collider has no shape: too small, too few indices or a broken mesh. Callers have
// to handle it.
std::unique_ptr<ShapeHolder> MakeShape(const Collider& c, Vector3 scale, bool moving) {
    // The helpers rely on this: a scale of -1 would otherwise make a negative extent, which fails
    // the MinExtent test.
    scale = Abs(scale);
    switch (c.Type()) {
        case ColliderType::Box:
            return MakeBox(static_cast<const BoxCollider&>(c), scale);
        case ColliderType::Sphere:
            return MakeSphere(static_cast<const SphereCollider&>(c), scale);
        case ColliderType::Capsule:
            return MakeCapsule(static_cast<const CapsuleCollider&>(c), scale);
        case ColliderType::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(c);
            if (!mesh.IsValidMesh()) {
                Warn("the mesh collider of '" + c.Name() +
                     "' has an index outside its vertices or a broken triangle; it collides "
                     "with nothing");
                return nullptr;
            }
            // Bullet's triangle mesh shape is for static objects only, so a moving mesh collides
            // as its convex hull, with hollows filled in.
            return moving ? MakeHull(mesh, scale) : MakeTriangleMesh(mesh, scale);
        }
    }
    return nullptr;
}

}  // namespace detail

}  // namespace crumb
