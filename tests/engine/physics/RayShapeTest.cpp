// Rays against boxes, spheres and capsules, which the ray queries test in closed form: against a
// march along the ray through each shape's signed distance (a different computation), and against
// Bullet's convex cast where that is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/BulletInternal.hpp"
#include "tests/engine/physics/BulletPoses.hpp"
#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

using detail::CastAtShape;
using detail::ShapeRay;
using detail::ShapeRayHit;

// The distance to the shape's surface from a point in its own frame, negative inside.
double SignedDistance(const btCollisionShape& shape, const btVector3& p) {
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            double outside = 0, inside = -1e30;
            for (int i = 0; i < 3; ++i) {
                const double q = std::fabs(double(p[i])) - half[i];
                outside += std::max(q, 0.0) * std::max(q, 0.0);
                inside = std::max(inside, q);
            }
            return std::sqrt(outside) + std::min(inside, 0.0);
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return p.length() - static_cast<const btSphereShape&>(shape).getRadius();
        default: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            btVector3 core(0, 0, 0);
            const int axis = capsule.getUpAxis();
            core[axis] = std::clamp(p[axis], -capsule.getHalfHeight(), capsule.getHalfHeight());
            return (p - core).length() - capsule.getRadius();
        }
    }
}

struct Target {
    const btCollisionShape* Shape;
    btTransform Pose;
    double At(const btVector3& world) const { return SignedDistance(*Shape, Pose.invXform(world)); }
    // The outward normal, as the distance's slope.
    btVector3 Slope(const btVector3& world) const {
        const btScalar h = 1e-4f;
        btVector3 slope;
        for (int i = 0; i < 3; ++i) {
            btVector3 step(0, 0, 0);
            step[i] = h;
            slope[i] = static_cast<btScalar>(At(world + step) - At(world - step));
        }
        return slope.normalized();
    }
};

struct Marched {
    bool Hit = false;
    double Fraction = 1;
    btVector3 Normal{0, 0, 0};
};

// The first sample inside or on the surface, narrowed down by halving; a ray that starts inside
// or on the surface meets nothing. The table's rays cross far more than a step of the shape when
// they cross it, or run along its surface.
Marched March(const Target& target, const btVector3& from, const btVector3& to) {
    constexpr int Steps = 20000;
    const auto at = [&](double t) { return target.At(from.lerp(to, static_cast<btScalar>(t))); };
    if (at(0) <= 0) return {};
    for (int i = 1; i <= Steps; ++i) {
        double hi = double(i) / Steps;
        if (at(hi) > 0) continue;
        double lo = double(i - 1) / Steps;
        for (int k = 0; k < 40; ++k) {
            const double mid = (lo + hi) / 2;
            (at(mid) <= 0 ? hi : lo) = mid;
        }
        return {true, hi, target.Slope(from.lerp(to, static_cast<btScalar>(hi)))};
    }
    return {};
}

struct Shapes {
    btBoxShape Box{btVector3(0.5f, 0.3f, 0.8f)};
    btBoxShape Long{btVector3(1.5f, 0.5f, 0.8f)};
    btSphereShape Sphere{0.5f};
    btCapsuleShape Capsule{0.3f, 1.2f};  // Y, the segment between its caps' centres 1.2 long
    btCapsuleShapeX CapsuleX{0.25f, 0.5f};
    btCapsuleShapeZ CapsuleZ{0.2f, 1.0f};
};

struct Case {
    const char* Name;
    Target On;
    btVector3 From, To;
    bool Hit;  // what the case is built to be, which the march must confirm
    // False where Bullet's cast rounds the box's edges by its margin, where it stops its
    // millimetre short of a curved surface, which along a grazing ray comes centimetres early,
    // and for a ray that only touches the surface, which it reports or not by its tolerance.
    bool BulletIsRight;
    // For a ray that first meets an edge, where the distance's slope has no one direction: the
    // face it meets there, the one it was outside of last.
    btVector3 EdgeNormal{0, 0, 0};
};

std::vector<Case> Cases(const Shapes& s) {
    const Target box{&s.Box, Pose({0, 0, 0})};
    const btTransform turnedPose = Pose({1, 0.5f, -2}, {1, 2, 0.5f}, 0.7f);
    const Target turned{&s.Long, turnedPose};
    const auto local = [&](btVector3 p) { return turnedPose * p; };
    const Target sphere{&s.Sphere, Pose({0, 1, 0})};
    const Target capsule{&s.Capsule, Pose({0, 0, 0})};
    const Target capsuleX{&s.CapsuleX, Pose({2, 1, 1}, {0, 1, 1}, 0.9f)};
    const Target capsuleZ{&s.CapsuleZ, Pose({0, 0, 3})};
    return {
        {"box head on", box, {0, 2, 0}, {0, -2, 0}, true, true},
        {"box at a slant", box, {2, 1, 0.2f}, {-1, -0.5f, 0.1f}, true, true},
        {"box beside", box, {0.55f, 2, 0}, {0.55f, -2, 0}, false, true},
        {"box grazed 1 mm inside its side", box, {0.499f, 2, 0}, {0.499f, -2, 0}, true, false},
        {"box grazed 1 mm outside its side", box, {0.501f, 2, 0}, {0.501f, -2, 0}, false, true},
        {"box along its top face", box, {-2, 0.3f, 0}, {2, 0.3f, 0}, true, false, {-1, 0, 0}},
        {"box parallel to its top, within", box, {-2, 0.2f, 0}, {2, 0.2f, 0}, true, true},
        {"box parallel to its top, 1 mm in", box, {-2, 0.299f, 0}, {2, 0.299f, 0}, true, false},
        {"box parallel to its top, 1 mm out", box, {-2, 0.301f, 0}, {2, 0.301f, 0}, false, true},
        {"box from inside", box, {0.1f, 0, 0.2f}, {3, 0.5f, 0.2f}, false, true},
        {"box from its face inwards", box, {0, 0.3f, 0}, {0, -2, 0}, false, true},
        {"box stopping short", box, {0, 2, 0}, {0, 0.31f, 0}, false, true},
        {"box ending on its face", box, {0, 2, 0}, {0, 0.3f, 0}, true, true},
        {"turned box through its middle", turned, local({3, 3, 3}), local({-1, -1, -1}), true,
         true},
        {"turned box, 1 mm over its top", turned, local({0.2f, 0.501f, -3}),
         local({0.2f, 0.501f, 3}), false, true},
        {"turned box, 1 mm under its top", turned, local({0.2f, 0.499f, -3}),
         local({0.2f, 0.499f, 3}), true, false},
        {"turned box at its end", turned, local({3, 0.1f, 0.2f}), local({0, -0.2f, 0}), true, true},
        {"sphere head on", sphere, {0, 3, 0}, {0, -1, 0}, true, true},
        {"sphere at a slant", sphere, {2, 2, 1}, {-1, 0.5f, -0.5f}, true, true},
        {"sphere beside", sphere, {0.51f, 3, 0}, {0.51f, -1, 0}, false, true},
        {"sphere grazed 1 mm inside", sphere, {-2, 1.499f, 0}, {2, 1.499f, 0}, true, false},
        {"sphere grazed 1 mm outside", sphere, {-2, 1.501f, 0}, {2, 1.501f, 0}, false, true},
        {"sphere from inside", sphere, {0.1f, 1.2f, 0}, {3, 1, 0}, false, true},
        {"sphere from its surface inwards", sphere, {0, 1.5f, 0}, {0, -1, 0}, false, true},
        {"sphere stopping short", sphere, {0, 3, 0}, {0, 1.52f, 0}, false, true},
        {"capsule side head on", capsule, {2, 0.2f, 0}, {-2, 0.2f, 0}, true, true},
        {"capsule cap from above", capsule, {0, 2, 0}, {0, -2, 0}, true, true},
        {"capsule where cap meets side", capsule, {2, 0.6f, 0}, {-2, 0.6f, 0}, true, true},
        {"capsule cap at a slant", capsule, {1, 2, 0.3f}, {-0.5f, -0.5f, 0}, true, true},
        {"capsule along its axis, within", capsule, {0.29f, 3, 0}, {0.29f, -3, 0}, true, true},
        {"capsule along its axis, 1 mm out", capsule, {0.301f, 3, 0}, {0.301f, -3, 0}, false, true},
        {"capsule side grazed 1 mm inside",
         capsule,
         {2, 0.2f, 0.299f},
         {-2, 0.2f, 0.299f},
         true,
         false},
        {"capsule side grazed 1 mm outside",
         capsule,
         {2, 0.2f, 0.301f},
         {-2, 0.2f, 0.301f},
         false,
         true},
        {"capsule from inside", capsule, {0.1f, 0.7f, 0}, {2, 3, 0}, false, true},
        {"capsule from inside a cap, out through the other",
         capsule,
         {0, 0.8f, 0},
         {0, -3, 0},
         false,
         true},
        {"capsule from its side inwards", capsule, {0.3f, 0, 0}, {-2, 0, 0}, false, true},
        {"turned x capsule, side", capsuleX, {2, 3, 1}, {2, -1, 1}, true, true},
        {"turned x capsule, end on", capsuleX, capsuleX.Pose * btVector3(2, 0, 0),
         capsuleX.Pose * btVector3(-0.2f, 0, 0), true, true},
        {"turned x capsule, beside its end", capsuleX, capsuleX.Pose * btVector3(2, 0.26f, 0),
         capsuleX.Pose * btVector3(-2, 0.26f, 0), false, true},
        {"z capsule end on", capsuleZ, {0.05f, 0, 6}, {0.05f, 0, 3}, true, true},
    };
}

btCollisionWorld::ClosestRayResultCallback BulletCast(const Target& target, const btVector3& from,
                                                      const btVector3& to) {
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(target.Shape));
    object.setWorldTransform(target.Pose);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object,
                                    target.Shape, target.Pose, result);
    return result;
}

TEST(RayShape, AnswersTheTableAsTheMarchAndBulletDo) {
    const Shapes shapes;
    for (const Case& c : Cases(shapes)) {
        SCOPED_TRACE(c.Name);
        const Marched marched = March(c.On, c.From, c.To);
        ASSERT_EQ(marched.Hit, c.Hit) << "the case is not what it says";
        ShapeRayHit hit;
        const ShapeRay answer = CastAtShape(*c.On.Shape, c.On.Pose, c.From, c.To, hit);
        ASSERT_EQ(answer, c.Hit ? ShapeRay::Hit : ShapeRay::Miss);
        const btScalar length = (c.To - c.From).length();
        if (c.Hit) {
            EXPECT_NEAR(hit.Fraction * length, marched.Fraction * length, 1e-5);
            const btVector3 normal = c.EdgeNormal.isZero() ? marched.Normal : c.EdgeNormal;
            EXPECT_GT(hit.Normal.dot(normal), 1 - 1e-5f);
            EXPECT_LT(hit.Normal.dot(c.To - c.From), 0) << "the normal faces the ray";
        }
        if (!c.BulletIsRight) continue;
        const auto bullet = BulletCast(c.On, c.From, c.To);
        // A ray that ends on the face is a hit at the very end, which Bullet leaves out.
        if (hit.Fraction == 1) continue;
        ASSERT_EQ(bullet.hasHit(), c.Hit);
        if (!c.Hit) continue;
        // Bullet stops near the surface: within a millimetre of a flat face, up to a centimetre
        // short of a curved one, its normal there a few degrees off.
        EXPECT_NEAR(bullet.m_closestHitFraction * length, hit.Fraction * length, 1e-2);
        EXPECT_GT(bullet.m_hitNormalWorld.dot(hit.Normal), 0.99f);
    }
}

// Rays at random past and through turned shapes: a hit lies on the surface with nothing of the
// shape before it along the ray, and a miss never goes inside. The march steps a millimetre or
// two, and the distance changes no faster than the point moves, so a ray that passed more than
// half a step inside would show a sample inside.
TEST(RayShape, RandomRaysHitTheSurfaceFirstAndMissOnlyWhatTheyMiss) {
    const Shapes shapes;
    const btCollisionShape* kinds[] = {&shapes.Box,     &shapes.Long,     &shapes.Sphere,
                                       &shapes.Capsule, &shapes.CapsuleX, &shapes.CapsuleZ};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    const auto direction = [&] {
        const btVector3 d(unit(random), unit(random), unit(random));
        return d.fuzzyZero() ? btVector3(0, 1, 0) : d.normalized();
    };
    int hits = 0, misses = 0;
    for (const btCollisionShape* shape : kinds) {
        for (int i = 0; i < 250; ++i) {
            const Target target{shape, Pose({unit(random), unit(random), unit(random)}, direction(),
                                            3.2f * unit(random))};
            const btVector3 d = direction();
            const btVector3 passing = target.Pose.getOrigin() + direction() * 1.2f * unit(random);
            const btVector3 from = passing - d * (2 + unit(random));
            const btVector3 to = passing + d * (1 + unit(random));
            ShapeRayHit hit;
            const ShapeRay answer = CastAtShape(*shape, target.Pose, from, to, hit);
            ASSERT_NE(answer, ShapeRay::Other);
            const double length = (to - from).length();
            constexpr int Steps = 4000;
            const double end = answer == ShapeRay::Hit ? hit.Fraction : 1;
            double deepest = 1e30;
            for (int k = 0; k <= Steps; ++k) {
                const double t = end * k / Steps;
                deepest = std::min(deepest, target.At(from.lerp(to, static_cast<btScalar>(t))));
            }
            const double halfStep = 0.5 * length * end / Steps;
            SCOPED_TRACE(i);
            if (answer == ShapeRay::Miss) {
                ++misses;
                if (target.At(from) > 0) {
                    EXPECT_GT(deepest, -halfStep - 1e-6);
                }
                continue;
            }
            ++hits;
            const btVector3 at = from.lerp(to, hit.Fraction);
            EXPECT_GT(target.At(from), 0);
            EXPECT_NEAR(target.At(at), 0, 2e-6);
            EXPECT_GT(deepest, -halfStep - 1e-6);
            EXPECT_GT(hit.Normal.dot(target.Slope(at)), 1 - 1e-4f);
        }
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}

// Bullet's cast reports this ray, which passes some 0.46 m beside the turned box, as a hit.
struct BulletsMiss {
    btQuaternion Turn{-0x1.37f37ap-2f, 0x1.de464cp-5f, 0x1.084e8cp-4f, 0x1.e59fb8p-1f};
    btVector3 From{0x1.447508p+0f, -0x1.b494p-1f, 0x1.a8894p-2f};
    btVector3 To{-0x1.2b3298p+1f, -0x1.68afb8p+1f, -0x1.72fd42p+1f};
};

TEST(RayShape, ARayBulletWronglyReportsMissesTheTurnedBox) {
    const Shapes shapes;
    const BulletsMiss ray;
    const Target target{&shapes.Long, btTransform(ray.Turn, btVector3(0, 0, 0))};
    double nearest = 1e30;
    for (int k = 0; k <= 10000; ++k)
        nearest = std::min(nearest, target.At(ray.From.lerp(ray.To, k / 10000.0f)));
    EXPECT_GT(nearest, 0.4);
    ShapeRayHit hit;
    EXPECT_EQ(CastAtShape(shapes.Long, target.Pose, ray.From, ray.To, hit), ShapeRay::Miss);
    EXPECT_TRUE(BulletCast(target, ray.From, ray.To).hasHit())
        << "Bullet's cast got this one right after all: the case no longer shows its fault";
}

// Meshes and bodies of several colliders stay Bullet's to test.
TEST(RayShape, OtherShapesAreLeftToBullet) {
    btConvexHullShape hull;
    hull.addPoint({0, 0, 0});
    hull.addPoint({1, 0, 0});
    hull.addPoint({0, 1, 0});
    hull.addPoint({0, 0, 1});
    btCompoundShape compound;
    Shapes shapes;
    compound.addChildShape(Pose({0, 1, 0}), &shapes.Box);
    for (const btCollisionShape* shape :
         {static_cast<btCollisionShape*>(&hull), static_cast<btCollisionShape*>(&compound)}) {
        ShapeRayHit hit;
        EXPECT_EQ(CastAtShape(*shape, Pose({0, 0, 0}), {0.2f, 3, 0.2f}, {0.2f, -3, 0.2f}, hit),
                  ShapeRay::Other);
    }
}

using RayShapeWorld = PhysicsFixture;

// Through the world's queries: the turned box Bullet's cast reports is not hit, what lies beyond
// it is, and a capsule standalone or on a body of its own is tested here too.
TEST_F(RayShapeWorld, RaysSeeTheShapesAsTheyAre) {
    const BulletsMiss ray;
    GameObject& box = Box("Turned", {0, 0, 0}, {3, 1, 1.6f});
    box.GetTransform().SetRotation(
        Quaternion(ray.Turn.x(), ray.Turn.y(), ray.Turn.z(), ray.Turn.w()));
    const Vector3 from = detail::FromBt(ray.From), along = detail::FromBt(ray.To - ray.From);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(from, along, along.Magnitude(), hit));
    Sphere("Beyond", from + along * 1.5f, 0.3f);
    ASSERT_TRUE(Physics::Raycast(from, along, 2 * along.Magnitude(), hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Beyond");
    EXPECT_NEAR(hit.Distance, 1.5f * along.Magnitude() - 0.3f, 1e-5f);

    GameObject& post = Object("Post", {5, 0, 0});
    post.AddComponent<CapsuleCollider>().SetRadius(0.25f);
    GameObject& log = Object("Log", {5, 0, 3});
    log.AddComponent<CapsuleCollider>().SetRadius(0.4f);
    Body(log, false).SetIsKinematic(true);
    RunPhysicsSteps(scene, 1);
    ASSERT_TRUE(Physics::Raycast({3, 0.2f, 0}, Vector3::Right(), 5, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Post");
    EXPECT_NEAR(hit.Distance, 1.75f, 1e-6f);
    ASSERT_TRUE(Physics::Raycast({5, 0.2f, 0}, Vector3::Forward(), 5, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Log");
    EXPECT_NEAR(hit.Distance, 2.6f, 1e-6f);
    EXPECT_TRUE(Vector3::Approximately(hit.Normal, Vector3::Back(), 1e-6f));
}

}  // namespace
}  // namespace crumb::test
