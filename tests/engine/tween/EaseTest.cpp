/*
 * Compares easing curves with known values at the start, quarter, middle and end, then checks that
 * the overshooting curves pass the 0 to 1 range on the expected side.
 */
#include "engine/tween/Ease.hpp"

#include <gtest/gtest.h>

namespace crumb {
namespace {

struct EaseCase {
    Ease Curve;
    const char* Name;
    float At0, AtQuarter, AtHalf, At1;
};

TEST(Ease, MatchesItsCurveAtSamplePoints) {
    // The quarter values follow from the formulas: OutQuad gives 1 - 0.75 * 0.75 = 0.4375, and
    // InOutQuad gives 2 * 0.25 * 0.25 = 0.125.
    const EaseCase cases[] = {
        {Ease::Linear, "Linear", 0.0f, 0.25f, 0.5f, 1.0f},
        {Ease::InQuad, "InQuad", 0.0f, 0.0625f, 0.25f, 1.0f},
        {Ease::OutQuad, "OutQuad", 0.0f, 0.4375f, 0.75f, 1.0f},
        {Ease::InOutQuad, "InOutQuad", 0.0f, 0.125f, 0.5f, 1.0f},
        {Ease::InCubic, "InCubic", 0.0f, 0.015625f, 0.125f, 1.0f},
        {Ease::OutCubic, "OutCubic", 0.0f, 0.578125f, 0.875f, 1.0f},
        {Ease::InBack, "InBack", 0.0f, -0.0641366f, -0.0876975f, 1.0f},
        {Ease::OutBack, "OutBack", 0.0f, 0.8174108f, 1.0876975f, 1.0f},
        {Ease::InOutBack, "InOutBack", 0.0f, -0.0996818f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(Evaluate(c.Curve, 0.0f), c.At0, 1e-6f);
        EXPECT_NEAR(Evaluate(c.Curve, 0.25f), c.AtQuarter, 1e-5f);
        EXPECT_NEAR(Evaluate(c.Curve, 0.5f), c.AtHalf, 1e-5f);
        EXPECT_NEAR(Evaluate(c.Curve, 1.0f), c.At1, 1e-6f);
    }
}

TEST(Ease, BackCurvesLeaveTheRangeOnTheirOwnSide) {
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.05f);
    EXPECT_LT(Evaluate(Ease::InBack, 0.3f), -0.05f);
    // The overshoot peaks late in the curve, then settles back to 1.
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), Evaluate(Ease::OutBack, 0.95f));
    // InOutBack dips below 0 in its first half and rises above 1 in its second; at 0.85 it is
    // about 1.07.
    EXPECT_GT(Evaluate(Ease::InOutBack, 0.85f), 1.0f);
}

}  // namespace
}  // namespace crumb
