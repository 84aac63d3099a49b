/*
 * Plays a plan of screenshots against a simulated frame clock and checks which files fall due in
 * which frame. Shots with a time come out of TakeDue once the clock reaches it; those without one
 * wait for TakeLastFrame.
 */
#include "engine/platform/app/ScreenshotPlan.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace crumb {
namespace {

using Files = std::vector<std::filesystem::path>;

// Frames of 1/60 s as the run counts them, and the files each one takes.
std::map<int, Files> TakenByFrame(ScreenshotPlan& plan, int frames) {
    std::map<int, Files> taken;
    for (int frame = 1; frame <= frames; ++frame) {
        Files due = plan.TakeDue(frame / 60.0);
        // Frames that take nothing get no entry, so comparing the whole map also catches a shot
        // taken in a wrong frame.
        if (!due.empty()) taken[frame] = due;
    }
    return taken;
}

TEST(ScreenshotPlanTest, EachTimedShotIsTakenOnceByTheFirstFrameReachingItsTime) {
    ScreenshotPlan plan({{"late.png", 12.0},
                         {"last.png", std::nullopt},
                         {"start.png", 0.0},
                         {"two.png", 2.0},
                         {"also-two.png", 2.0},
                         {"between.png", 0.51},
                         {"never.png", 90.0}});
    // 1200 frames end at 20 s, short of the 90 s shot. The time 0.51 s lies between frame 30 (0.5
    // s) and frame 31 (0.517 s), so frame 31 takes it.
    std::map<int, Files> taken = TakenByFrame(plan, 1200);
    // 2 s is frame 120 even though 120 sixtieths add up to a hair under 2 in floating point.
    const std::map<int, Files> expected = {{1, {"start.png"}},
                                           {31, {"between.png"}},
                                           {120, {"two.png", "also-two.png"}},
                                           {720, {"late.png"}}};
    EXPECT_EQ(taken, expected);

    // last.png has not been taken yet either, but Pending lists only shots with a time.
    ASSERT_EQ(plan.Pending().size(), 1u);
    EXPECT_EQ(plan.Pending()[0].File, "never.png");
    EXPECT_EQ(plan.TakeLastFrame(), Files{"last.png"});
    EXPECT_EQ(plan.TakeLastFrame(), Files{}) << "the last frame is shot once";
    EXPECT_FALSE(plan.Empty()) << "a shot still waits for its time";
}

TEST(ScreenshotPlanTest, APlanOfOnlyTheLastFrameTakesNothingOnTheWay) {
    ScreenshotPlan plan({{"a.png", std::nullopt}, {"b.png", std::nullopt}});
    EXPECT_TRUE(TakenByFrame(plan, 600).empty());
    EXPECT_EQ(plan.TakeLastFrame(), (Files{"a.png", "b.png"}));
    EXPECT_TRUE(plan.Empty());
    EXPECT_TRUE(ScreenshotPlan().Empty());
}

}  // namespace
}  // namespace crumb
