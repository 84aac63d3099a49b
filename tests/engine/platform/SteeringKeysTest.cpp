// The keyboard's stand-in for the on-screen joystick.

#include <gtest/gtest.h>

#include "engine/platform/sdl/SdlBackend.hpp"

namespace crumb {
namespace {

TEST(SteeringKeysTest, HeldKeysGiveTheJoystickValueWithDiagonalsOfLengthOne) {
    // One over the square root of two: with both components at D the length is sqrt(0.5 + 0.5) =
    // 1, the same as for a single key.
    constexpr float D = 0.70710678f;
    struct Case {
        const char* Held;
        SteeringKeys Keys;  // left, right, up, down
        Vector2 Value;
    };
    // Opposite keys must cancel before the length is brought to one: left, right and up give (0,
    // 1), not a shortened diagonal. With all four held both axes come to zero, and zero must stay
    // zero.
    const Case cases[] = {
        {"none", {}, {0, 0}},
        {"left", {true, false, false, false}, {-1, 0}},
        {"right", {false, true, false, false}, {1, 0}},
        {"up", {false, false, true, false}, {0, 1}},
        {"down", {false, false, false, true}, {0, -1}},
        {"up and right", {false, true, true, false}, {D, D}},
        {"down and left", {true, false, false, true}, {-D, -D}},
        {"left and right", {true, true, false, false}, {0, 0}},
        {"left, right and up", {true, true, true, false}, {0, 1}},
        {"all four", {true, true, true, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Held);
        Vector2 v = SteeringValue(c.Keys);
        EXPECT_NEAR(v.x, c.Value.x, 1e-5f);
        EXPECT_NEAR(v.y, c.Value.y, 1e-5f);
    }
}

}  // namespace
}  // namespace crumb
