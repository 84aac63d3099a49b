// The trigger scan's quick answer for spheres, capsules and boxes, against GJK's and against a
// point found inside both shapes: it must answer the clear cases, and answer them right.
#include <gtest/gtest.h>

#include <random>

#include "engine/physics/BulletInternal.hpp"
#include "tests/engine/physics/BulletPoses.hpp"

namespace crumb::test {
namespace {

using detail::ClearOverlap;
using detail::ConvexOverlap;
using detail::Overlap;

// A box's corners and edges are rounded by its margin (0.04 here), as GJK sees them.
struct Shapes {
    btSphereShape Sphere{0.5f};
    btCapsuleShape Capsule{0.3f, 1.2f};  // the segment between its caps is 1.2 long
    btCapsuleShapeX CapsuleX{0.25f, 0.5f};
    btBoxShape Box{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape Slab{btVector3(2.0f, 0.1f, 1.0f)};
    btBoxShape Small{btVector3(0.01f, 0.01f, 0.01f)};  // its margin is a tenth of its size
};

struct Case {
    const char* Name;
    const btConvexShape* A;
    btTransform PoseA;
    const btConvexShape* B;
    btTransform PoseB;
    bool Decided;  // far enough from the boundary for the quick answer
};

// The boundary of each pair lies where the outer surfaces touch; the cases sit at 0.2 mm and
// 0.5 mm (left to GJK) and at a few centimetres (decided) on either side, and deep inside.
std::vector<Case> Cases(const Shapes& s) {
    const auto at = [](btScalar x, btScalar y = 0, btScalar z = 0) { return Pose({x, y, z}); };
    const btVector3 diagonal = btVector3(1, 1, 0).normalized();
    // Rounded corner of a box of half size 0.5 and margin 0.04 along the xy diagonal: the core's
    // corner (0.46, 0.46) plus the margin.
    const btScalar corner = 0.46f * std::sqrt(2.0f) + 0.04f;
    const btTransform turned = Pose({0, 0, 0}, {0, 0, 1}, SIMD_PI / 4);
    return {
        {"sphere sphere far apart", &s.Sphere, at(0), &s.Sphere, at(1.05f), true},
        {"sphere sphere just apart", &s.Sphere, at(0), &s.Sphere, at(1.0005f), false},
        {"sphere sphere just in", &s.Sphere, at(0), &s.Sphere, at(0.9998f), false},
        {"sphere sphere well in", &s.Sphere, at(0), &s.Sphere, at(0.95f), true},
        {"sphere sphere one centre", &s.Sphere, at(0), &s.Sphere, at(0), true},
        {"sphere box face apart", &s.Sphere, at(0, 1.03f), &s.Box, at(0), true},
        {"sphere box face just apart", &s.Sphere, at(0, 1.0005f), &s.Box, at(0), false},
        {"sphere box face just in", &s.Sphere, at(0, 0.9998f), &s.Box, at(0), false},
        {"sphere box face in", &s.Sphere, at(0, 0.97f), &s.Box, at(0), true},
        {"sphere box inside", &s.Sphere, at(0.1f, 0.1f), &s.Box, at(0), true},
        {"sphere off the rounded corner", &s.Sphere, Pose(diagonal * (corner + 0.53f)), &s.Box,
         at(0), true},
        {"sphere on the rounded corner", &s.Sphere, Pose(diagonal * (corner + 0.4998f)), &s.Box,
         at(0), false},
        {"sphere in the rounded corner", &s.Sphere, Pose(diagonal * (corner + 0.47f)), &s.Box,
         at(0), true},
        {"capsule box end apart", &s.Capsule, at(0, 1.45f), &s.Box, at(0), true},
        {"capsule box end just in", &s.Capsule, at(0, 1.3998f), &s.Box, at(0), false},
        {"capsule box end in", &s.Capsule, at(0, 1.37f), &s.Box, at(0), true},
        {"capsule box side apart", &s.Capsule, at(0.83f, 0.2f), &s.Box, at(0), true},
        {"capsule box side in", &s.Capsule, at(0.77f, -0.4f), &s.Box, at(0), true},
        {"lying capsule over a turned box", &s.CapsuleX, at(0, 0.95f), &s.Box, turned, true},
        {"lying capsule on a turned box", &s.CapsuleX, at(0, corner + 0.25f), &s.Box, turned,
         false},
        {"lying capsule in a turned box", &s.CapsuleX, at(0, 0.8f), &s.Box, turned, true},
        {"capsule capsule crossed apart", &s.Capsule, at(0), &s.CapsuleX, at(0.2f, 0, 0.6f), true},
        {"capsule capsule crossed in", &s.Capsule, at(0), &s.CapsuleX, at(0.2f, 0, 0.5f), true},
        {"box slab apart", &s.Box, at(0, 0.63f), &s.Slab, at(0), true},
        {"box slab just apart", &s.Box, at(0, 0.6005f), &s.Slab, at(0), false},
        {"box slab just in", &s.Box, at(0, 0.5998f), &s.Slab, at(0), false},
        {"box slab in", &s.Box, at(0.3f, 0.57f), &s.Slab, at(0), true},
        {"small box near a slab", &s.Small, at(0.5f, 0.13f), &s.Slab, at(0), true},
        {"small box on a slab", &s.Small, at(0.5f, 0.1f), &s.Slab, at(0), true},
        {"far from the origin, apart", &s.Sphere, at(80, 0, 41.05f), &s.Sphere, at(80, 0, 40),
         true},
        {"far from the origin, in", &s.Sphere, at(80, 0, 40.95f), &s.Sphere, at(80, 0, 40), true},
    };
}

TEST(TriggerOverlap, QuickAnswerIsGjksAndDecidesTheClearCases) {
    const Shapes shapes;
    for (const Case& c : Cases(shapes)) {
        SCOPED_TRACE(c.Name);
        for (bool swapped : {false, true}) {
            const auto* a = swapped ? c.B : c.A;
            const auto* b = swapped ? c.A : c.B;
            const btTransform& ta = swapped ? c.PoseB : c.PoseA;
            const btTransform& tb = swapped ? c.PoseA : c.PoseB;
            const Overlap quick = ClearOverlap(a, ta, b, tb);
            EXPECT_EQ(quick != Overlap::Unsure, c.Decided) << "swapped " << swapped;
            if (quick != Overlap::Unsure) {
                EXPECT_EQ(quick == Overlap::Yes, ConvexOverlap(a, ta, b, tb)) << swapped;
            }
        }
    }
}

// A shape as GJK sees it: a core (a point, a segment or a box) rounded by the shape's margin.
struct Core {
    btTransform Pose;
    btVector3 Half{0, 0, 0};
    btScalar Margin;
};

Core CoreOf(const btConvexShape* shape, const btTransform& pose) {
    Core core{pose, {0, 0, 0}, shape->getMargin()};
    if (const auto* box = dynamic_cast<const btBoxShape*>(shape))
        core.Half = box->getHalfExtentsWithoutMargin();
    if (const auto* capsule = dynamic_cast<const btCapsuleShape*>(shape))
        core.Half[capsule->getUpAxis()] = capsule->getHalfHeight();
    return core;
}

btVector3 Nearest(const Core& core, const btVector3& point) {
    btVector3 local = core.Pose.invXform(point);
    local.setMax(-core.Half);
    local.setMin(core.Half);
    return core.Pose(local);
}

bool Holds(const Core& core, const btVector3& point) {
    return (point - Nearest(core, point)).length() <= core.Margin;
}

// A point inside both shapes, if nearest points taken in turn lead to one.
bool InsideBoth(const Core& a, const Core& b) {
    btVector3 onB = b.Pose.getOrigin(), onA;
    for (int i = 0; i < 64; ++i) {
        onA = Nearest(a, onB);
        onB = Nearest(b, onA);
    }
    const btVector3 point = onA + (onB - onA) * (a.Margin / (a.Margin + b.Margin));
    return Holds(a, point) && Holds(b, point);
}

// Random poses of every pair of shapes around the boundary: where the quick answer says two shapes
// overlap there is a point inside both, even where GJK calls them apart (it can stop short at a
// box's vertex); where it says apart GJK agrees. Only the close calls are left to GJK.
TEST(TriggerOverlap, AnswersRandomPosesRight) {
    const Shapes s;
    const btConvexShape* all[] = {&s.Sphere, &s.Capsule, &s.CapsuleX, &s.Box, &s.Slab, &s.Small};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    const auto randomPose = [&](btScalar spread) {
        const btVector3 axis(unit(random), unit(random), unit(random) + 2);
        return Pose(btVector3(unit(random), unit(random), unit(random)) * spread, axis,
                    SIMD_PI * unit(random));
    };
    int decided = 0, tried = 0, overlapping = 0, gjkShort = 0;
    for (const btConvexShape* a : all) {
        for (const btConvexShape* b : all) {
            for (int i = 0; i < 400; ++i) {
                const btTransform ta = randomPose(0.3f), tb = randomPose(1.6f);
                const Overlap quick = ClearOverlap(a, ta, b, tb);
                const bool gjk = ConvexOverlap(a, ta, b, tb);
                ++tried;
                overlapping += gjk;
                if (quick == Overlap::Unsure) continue;
                ++decided;
                if (quick == Overlap::No) {
                    ASSERT_FALSE(gjk) << a->getName() << " " << b->getName() << " at pose " << i;
                } else if (!gjk) {
                    ++gjkShort;
                    ASSERT_TRUE(InsideBoth(CoreOf(a, ta), CoreOf(b, tb)))
                        << a->getName() << " " << b->getName() << " at pose " << i;
                }
            }
        }
    }
    // Both answers are common in the sample, and all but the close calls are decided.
    EXPECT_GT(overlapping, tried / 10);
    EXPECT_LT(overlapping, tried * 9 / 10);
    EXPECT_GT(decided, tried * 9 / 10);
    // The sample holds GJK's short calls, so the point inside both is put to the test.
    EXPECT_GT(gjkShort, 0);
}

}  // namespace
}  // namespace crumb::test
