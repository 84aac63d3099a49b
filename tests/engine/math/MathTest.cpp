/*
 * Pins down the conventions of the vector, quaternion and scalar helpers, since callers depend on
 * the turn directions, the order of the Euler angles and the reported ranges. Angles are in
 * degrees. Rotations are mostly compared by what they do to a vector or as approximate
 * quaternions, because different numbers can describe one turn. Two tests compare bytes instead,
 * to hold the shortcuts for simple turns to exactly the result of the full calculation. The end
 * covers scalar helpers and the parsing of colour text.
 */
#include "engine/math/Math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace crumb {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(MathConventions, PositiveTurnAboutUpTakesForwardToRight) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), Vector3::Right());
    ExpectNear(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), Vector3::Right());
}

TEST(MathConventions, PositivePitchLooksDown) {
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::Forward(), Vector3::Down());
}

TEST(MathConventions, EulerAppliesZThenXThenY) {
    // In a quaternion product the rightmost factor acts on a vector first, so this reads from the
    // bottom up: z, then x, then y.
    Quaternion composed = Quaternion::AngleAxis(30, Vector3::Up()) *
                          Quaternion::AngleAxis(20, Vector3::Right()) *
                          Quaternion::AngleAxis(10, Vector3::Forward());
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Euler(20, 30, 10), composed));
}

// A turn by zero skips the sine and cosine, but keeps the sign of each zero component that
// they would give: later products (and a bit-for-bit comparison of poses) see the difference.
TEST(MathConventions, TurnsByZeroKeepTheirSignedZeros) {
    // Negative components matter here: -1 times +0 is -0, while 0 times +0 is +0. The last axis is
    // not of unit length, so normalising is covered too.
    const Vector3 axes[] = {Vector3::Up(), {-1, 0, 0}, {0.6f, -0.8f, 0}, {0, 0, -3}};
    for (const float angle : {0.0f, -0.0f}) {
        for (const Vector3 axis : axes) {
            SCOPED_TRACE(testing::Message()
                         << std::signbit(angle) << " " << axis.x << "," << axis.y << "," << axis.z);
            const Vector3 n = axis.Normalized();
            // Neither degrees nor the half angle need converting, as zero stays zero under both.
            // The sine keeps the sign of the zero and the cosine is 1.
            const float s = std::sin(angle);
            const Quaternion expected{n.x * s, n.y * s, n.z * s, std::cos(angle)};
            const Quaternion actual = Quaternion::AngleAxis(angle, axis);
            // Compared as bytes because == treats +0 and -0 as equal.
            EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(Quaternion)), 0);
        }
    }
}

// A turn about one axis alone is built without multiplying out the other two: it must match the
// full product bit for bit, near and far from zero, for the angle on each axis, and with the
// other two at +0 or at something else (-0, a hair) that takes the full product.
TEST(MathConventions, EulerAboutOneAxisMatchesTheFullProductBitForBit) {
    // The reference: the product written out in full, with no shortcut for angles that are zero.
    const auto full = [](float x, float y, float z) {
        return Quaternion::AngleAxis(y, Vector3::Up()) *
               Quaternion::AngleAxis(x, Vector3::Right()) *
               Quaternion::AngleAxis(z, Vector3::Forward());
    };
    // Hand-picked edges: both zeros, values too small to be normal floats, quarter, half and whole
    // turns, huge angles, and infinity and NaN, which have no meaningful sine.
    std::vector<float> angles = {0.0f,    -0.0f,  1e-45f, -1e-45f, 1e-38f,  -1e-30f,  1e-7f,
                                 -3.5f,   90.0f,  -90.0f, 180.0f,  -180.0f, 270.0f,   360.0f,
                                 -360.0f, 540.0f, 720.0f, 1e6f,    -1e30f,  INFINITY, NAN};
    // Adds a sweep of just over two turns each way; the odd step mostly lands between round
    // angles.
    for (float a = -725.0f; a <= 725.0f; a += 0.37f)
        angles.push_back(a);
    // Only +0 on the other two axes allows the short form. Even -0 has to take the full product,
    // since its sign can reach the result.
    for (const float others : {0.0f, -0.0f, 1e-20f, 12.0f}) {
        for (const float angle : angles) {
            for (int axis = 0; axis < 3; ++axis) {
                float deg[3] = {others, others, others};
                deg[axis] = angle;
                SCOPED_TRACE(testing::Message()
                             << "axis " << axis << " angle " << angle << " others " << others);
                const Quaternion expected = full(deg[0], deg[1], deg[2]);
                const Quaternion actual = Quaternion::Euler(deg[0], deg[1], deg[2]);
                // A byte comparison also lets a NaN match the same NaN, which == never would.
                // ASSERT stops at the first mismatch instead of reporting thousands.
                ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(Quaternion)), 0)
                    << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
            }
        }
    }
}

TEST(MathConventions, EulerRoundTripsAwayFromGimbalLock) {
    // The pitch in x stays within 90 degrees of level, counting 300 as -60 and 271 as -89. Beyond
    // that another triple describes the same rotation, and the angles would not come back as
    // given.
    const Vector3 cases[] = {{0, 0, 0},  {10, 20, 30},   {45, 270, 0}, {300, 15, 200},
                             {89, 1, 2}, {271, 359, 90}, {0, 180, 0},  {12.5f, 0, 359.5f}};
    for (Vector3 euler : cases) {
        SCOPED_TRACE(testing::Message() << euler.x << "," << euler.y << "," << euler.z);
        ExpectNear(Quaternion::Euler(euler).EulerAngles(), euler, 2e-3f);
    }
}

TEST(MathConventions, EulerAnglesAreReportedInZeroTo360) {
    Vector3 e = Quaternion::Euler(-10, -90, -45).EulerAngles();
    // Each negative angle comes back a full turn higher: -10 as 350, -90 as 270, -45 as 315.
    ExpectNear(e, {350, 270, 315}, 2e-3f);
    // Adding 360 to such a small negative angle rounds to exactly 360 in a float, which lies
    // outside the half-open range. The result must still be below 360.
    Vector3 tiny = Quaternion::Euler(0, -1e-7f, 0).EulerAngles();
    EXPECT_GE(tiny.y, 0.0f);
    EXPECT_LT(tiny.y, 360.0f);
}

TEST(MathConventions, GimbalLockStillReproducesTheRotation) {
    Quaternion q = Quaternion::Euler(90, 40, 25);
    // With the pitch at 90, yaw and roll turn about the same line, so many triples fit. Only the
    // rotation rebuilt from the angles is compared, not the angles.
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Euler(q.EulerAngles()), q, 0.05f));
}

TEST(MathConventions, LookRotation) {
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::LookRotation(Vector3::Forward()),
                                          Quaternion::Identity()));
    ExpectNear(Quaternion::LookRotation(Vector3::Right()).EulerAngles(), {0, 90, 0}, 1e-3f);
    Quaternion down = Quaternion::LookRotation({0, -1, 1});
    // The direction given has length √2, so it is normalised before comparing with the rotated
    // unit vector.
    ExpectNear(down * Vector3::Forward(), Vector3{0, -1, 1}.Normalized());
    // Looking straight up still gives a rotation whose forward is up.
    ExpectNear(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up());
}

// A unit input comes back as it is; any other is still scaled to unit length (or to nothing).
TEST(MathRotations, NormalisingLeavesUnitInputsAndScalesTheRest) {
    for (Vector3 v : {Vector3{0, 1, 0}, Vector3{0.6f, 0, 0.8f}, Vector3{3, 4, 0},
                      Vector3{0, 0, -1e-3f}, Vector3{1, 1, 1}}) {
        const Vector3 n = v.Normalized();
        EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-6f) << v.x << " " << v.y << " " << v.z;
        EXPECT_NEAR(Vector3::Angle(n, v), 0.0f, 1e-2f);
        // Exact equality is asked only of inputs whose squared length comes out as exactly 1; the
        // others may differ by rounding.
        if (v.SqrMagnitude() == 1.0f) {
            EXPECT_EQ(n, v);
        }
    }
    // A zero vector has no direction and stays zero, whereas a zero quaternion further down
    // becomes the identity, so that it is still a usable rotation.
    EXPECT_EQ(Vector3::Zero().Normalized(), Vector3::Zero());
    for (Quaternion q : {Quaternion::Identity(), Quaternion{0, 0.6f, 0, 0.8f},
                         Quaternion{1, 2, 3, 4}, Quaternion{0, 0, 0, -0.5f}}) {
        const Quaternion n = q.Normalized();
        EXPECT_NEAR(Quaternion::Dot(n, n), 1.0f, 1e-6f);
        // If n is q divided by its length, Dot(n, q) is that length, and its square is Dot(q, q):
        // 30 for {1, 2, 3, 4}.
        EXPECT_NEAR(Quaternion::Dot(n, q) * Quaternion::Dot(n, q), Quaternion::Dot(q, q), 1e-5f);
    }
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalized(), Quaternion::Identity());
    // A long axis or forward turns as its unit one does.
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::AngleAxis(30, {0, 5, 0}),
                                          Quaternion::AngleAxis(30, Vector3::Up()), 1e-4f));
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::LookRotation({0, 0, -7}),
                                          Quaternion::AngleAxis(180, Vector3::Up()), 1e-4f));
}

TEST(MathRotations, SlerpAndRotateTowards) {
    Quaternion a = Quaternion::Identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    ExpectNear(Quaternion::Slerp(a, b, 0.5f).EulerAngles(), {0, 45, 0}, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 30)), 30.0f, 1e-2f);
    // A step of 120 is more than the 90 degrees between them, so the target itself comes back,
    // exactly and without overshoot.
    EXPECT_EQ(Quaternion::RotateTowards(a, b, 120), b);
}

TEST(MathScalars, HelperTable) {
    EXPECT_FLOAT_EQ(Mathf::Clamp01(-1), 0);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(2), 1);
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 0.25f), 2.5f);
    // The fraction is held to 0..1: 3 counts as 1 and gives the end value, not 8.
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 3), 4);
    EXPECT_FLOAT_EQ(Mathf::Repeat(370, 360), 10);
    // Negative input wraps upwards: -30 + 360 = 330, where a plain remainder would stay negative.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-30, 360), 330);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    // The short way round: from 350 through 360 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4), {0, 0, 4});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {0, 0, 1}, 4), {0, 0, 1});
}

TEST(MathScalars, SmoothDampConvergesWithoutOvershoot) {
    float value = 0, velocity = 0, previous = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // The velocity is updated by each call and must be carried into the next. The 120 frames
        // make 2 seconds, twenty times the smoothing time of 0.1.
        value = Mathf::SmoothDamp(value, 1.0f, velocity, 0.1f, 1.0f / 60.0f);
        EXPECT_LE(value, 1.0f);
        EXPECT_GE(value, previous);
        previous = value;
    }
    EXPECT_NEAR(value, 1.0f, 1e-3f);
}

TEST(ParseColor, AcceptsOnlyHashAndSixOrEightHexDigits) {
    struct Case {
        const char* Text;
        std::optional<Color> Expected;
    };
    const float x80 = 128 / 255.0f, x40 = 64 / 255.0f;
    // Several refused rows have the right length but hold a sign, a space or 0x, which common
    // number parsers would let through. Both letter cases are accepted, and without a fourth pair
    // alpha is 1.
    const Case cases[] = {
        {"#ff8000", Color{1, x80, 0, 1}},
        {"#FF800040", Color{1, x80, 0, x40}},
        {"#aBcDeF", Color{0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1}},
        {"#00000000", Color::Clear()},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"ff8000", std::nullopt},
        {"#ff800", std::nullopt},
        {"#ff80000", std::nullopt},
        {"#ff8000400", std::nullopt},
        {"#-1FFFF", std::nullopt},
        {"#+1FFFF", std::nullopt},
        {"# f f f", std::nullopt},
        {"#ff 000", std::nullopt},
        {" #ff8000", std::nullopt},
        {"#ff8000 ", std::nullopt},
        {"#0x1234", std::nullopt},
        {"#gg0000", std::nullopt},
        {"#\xc3\xbf"
         "0000",
         std::nullopt},  // a letter beyond ASCII is no digit
        {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The floats are compared exactly, so a channel must be its byte divided by 255, as in the
        // table.
        EXPECT_EQ(ParseColor(c.Text), c.Expected);
    }
    // Only the first `size` characters count, so a longer buffer may hold one.
    EXPECT_EQ(ParseColor(std::string_view("#00ff00zz", 7)), (Color{0, 1, 0, 1}));
}

}  // namespace
}  // namespace crumb
