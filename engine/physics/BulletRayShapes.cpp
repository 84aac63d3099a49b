// Rays against boxes, spheres and capsules, solved in closed form in the shape's own frame.
#include <cmath>
#include <limits>

#include "engine/physics/BulletInternal.hpp"

namespace crumb::detail {

namespace {

// The ray in the shape's frame, as from + t * along for t in [0, 1], in doubles: the answer is
// then exact to the float it is reported in.
struct LocalRay {
    double From[3];
    double Along[3];
};

LocalRay ToLocal(const btTransform& pose, const btVector3& from, const btVector3& to) {
    const btMatrix3x3& basis = pose.getBasis();
    const btVector3& origin = pose.getOrigin();
    LocalRay ray{};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const double axis = basis[i][j];  // the basis's transpose takes world to local
            ray.From[j] += axis * (double(from[i]) - double(origin[i]));
            ray.Along[j] += axis * (double(to[i]) - double(from[i]));
        }
    }
    return ray;
}

// Where a ray from outside the quadratic's zero set enters it: c > 0 outside, b the half linear
// term, a the square term. Infinity when it never meets it (passes by, heads away); a ray that
// touches it meets it there.
double Entry(double a, double b, double c) {
    if (!(c > 0) || !(b < 0) || !(a > 0)) return std::numeric_limits<double>::infinity();
    const double discriminant = b * b - a * c;
    if (!(discriminant >= 0)) return std::numeric_limits<double>::infinity();
    // The smaller root without the cancellation of -b - sqrt(...) for a near miss.
    return c / (-b + std::sqrt(discriminant));
}

double SphereEntry(const LocalRay& ray, const double centre[3], double radius) {
    double a = 0, b = 0, c = -radius * radius;
    for (int i = 0; i < 3; ++i) {
        const double o = ray.From[i] - centre[i];
        a += ray.Along[i] * ray.Along[i];
        b += o * ray.Along[i];
        c += o * o;
    }
    return Entry(a, b, c);
}

// The ray must start outside: one that starts inside or on the surface meets nothing, as in
// Bullet's cast. One that only touches the surface, along a face or at an edge, meets it there:
// a layer whose face lies on the camera's line is in the way.
bool Found(double t, ShapeRayHit& hit) {
    if (!(t > 0 && t <= 1)) return false;
    hit.Fraction = static_cast<btScalar>(t);
    return true;
}

bool BoxRay(const LocalRay& ray, const btVector3& half, ShapeRayHit& hit) {
    double enter = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    int face = 0;
    for (int i = 0; i < 3; ++i) {
        const double h = half[i], o = ray.From[i], d = ray.Along[i];
        if (d == 0) {
            if (!(std::fabs(o) <= h)) return false;
            continue;
        }
        const double a = (-h - o) / d, b = (h - o) / d;
        const double nearSide = std::fmin(a, b), farSide = std::fmax(a, b);
        if (nearSide > enter) {
            enter = nearSide;
            face = i;
        }
        exit = std::fmin(exit, farSide);
    }
    if (!(enter <= exit) || !Found(enter, hit)) return false;
    hit.Normal.setZero();
    hit.Normal[face] = ray.Along[face] > 0 ? -1 : 1;
    return true;
}

void NormalAt(const LocalRay& ray, double t, const double centre[3], ShapeRayHit& hit) {
    for (int i = 0; i < 3; ++i)
        hit.Normal[i] = static_cast<btScalar>(ray.From[i] + t * ray.Along[i] - centre[i]);
    hit.Normal.normalize();
}

bool SphereRay(const LocalRay& ray, double radius, ShapeRayHit& hit) {
    const double centre[3] = {0, 0, 0};
    const double t = SphereEntry(ray, centre, radius);
    if (!Found(t, hit)) return false;
    NormalAt(ray, t, centre, hit);
    return true;
}

// A capsule is the cylinder between its caps' centres and the two spheres there. Each lies within
// the endless cylinder around its axis, so where the ray enters that within the caps' span it
// enters the capsule; otherwise it can only enter through a cap.
bool CapsuleRay(const LocalRay& ray, int axis, double halfHeight, double radius, ShapeRayHit& hit) {
    double a = 0, b = 0, c = -radius * radius;
    for (int i = 0; i < 3; ++i) {
        if (i == axis) continue;
        a += ray.Along[i] * ray.Along[i];
        b += ray.From[i] * ray.Along[i];
        c += ray.From[i] * ray.From[i];
    }
    const double beyond = std::fabs(ray.From[axis]) - halfHeight;   // past the nearer cap's centre
    if (c + (beyond > 0 ? beyond * beyond : 0) <= 0) return false;  // starts inside or on it
    if (c > 0) {  // outside the endless cylinder: the side, a cap beyond it, or nothing
        const double t = Entry(a, b, c);
        if (std::isinf(t)) return false;
        if (std::fabs(ray.From[axis] + t * ray.Along[axis]) <= halfHeight) {
            if (!Found(t, hit)) return false;
            double onAxis[3] = {0, 0, 0};  // level with the hit: the normal is square to the axis
            onAxis[axis] = ray.From[axis] + t * ray.Along[axis];
            NormalAt(ray, t, onAxis, hit);
            return true;
        }
    }
    double top[3] = {0, 0, 0}, bottom[3] = {0, 0, 0};
    top[axis] = halfHeight;
    bottom[axis] = -halfHeight;
    const double toTop = SphereEntry(ray, top, radius);
    const double toBottom = SphereEntry(ray, bottom, radius);
    const double t = std::fmin(toTop, toBottom);
    if (!Found(t, hit)) return false;
    NormalAt(ray, t, toTop <= toBottom ? top : bottom, hit);
    return true;
}

}  // namespace

ShapeRay CastAtShape(const btCollisionShape& shape, const btTransform& pose, const btVector3& from,
                     const btVector3& to, ShapeRayHit& hit) {
    bool found = false;
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            found = BoxRay(ToLocal(pose, from, to),
                           static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), hit);
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            found = SphereRay(ToLocal(pose, from, to),
                              static_cast<const btSphereShape&>(shape).getRadius(), hit);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            found = CapsuleRay(ToLocal(pose, from, to), capsule.getUpAxis(),
                               capsule.getHalfHeight(), capsule.getRadius(), hit);
            break;
        }
        default:
            return ShapeRay::Other;
    }
    if (!found) return ShapeRay::Miss;
    hit.Normal = pose.getBasis() * hit.Normal;
    return ShapeRay::Hit;
}

}  // namespace crumb::detail
