/*
 * Checks the frame time percentiles, the mean of the draw calls and the printed line that come
 * from recorded frames. Times are recorded in seconds and printed in milliseconds, and a frame
 * without a draw count is left out of the mean.
 */
#include "engine/platform/app/FrameStats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "tests/support/CountingNew.hpp"

namespace crumb {
namespace {

// Frames of 1, 2, ..., 100 ms in a shuffled order: the median is the 50th, the p99 the 99th.
FrameStats HundredFrames() {
    FrameStats stats;
    for (int i = 0; i < 100; ++i) {
        // 37 shares no factor with 100, so i * 37 % 100 takes each value from 0 to 99 once: i = 0,
        // 1, 2, 3 gives 1, 38, 75, 12 ms.
        int ms = (i * 37) % 100 + 1;
        stats.Record(ms / 1000.0, i % 2 == 0 ? std::optional<int>(10 + i % 4) : std::nullopt);
    }
    return stats;
}

TEST(FrameStatsTest, PercentilesAreTheNearestRankFrameTimesWithinAQuarterPercent) {
    const FrameStats stats = HundredFrames();
    EXPECT_EQ(stats.Frames(), 100u);
    // Fraction 0.505 of 100 frames is rank 50.5, rounded up to the 51st time, 51 ms; fraction 0.0
    // still gives the first.
    const std::pair<double, double> cases[] = {{0.5, 0.050}, {0.99, 0.099}, {0.01, 0.001},
                                               {1.0, 0.100}, {0.0, 0.001},  {0.505, 0.051}};
    for (auto [fraction, seconds] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_NEAR(stats.Percentile(fraction), seconds, seconds * 0.0025);
    }
}

TEST(FrameStatsTest, DrawCallsAreTheMeanOfTheDrawnFramesAndTheLineSaysItAll) {
    // Half the frames drew 10 or 12 calls (mean 11), the others nothing.
    const FrameStats stats = HundredFrames();
    EXPECT_EQ(stats.DrawCallsPerFrame(), 11);
    EXPECT_EQ(stats.Line(),
              "stats: 100 frames, median 50.0 ms, p99 99.0 ms, 11 draw calls per frame");

    FrameStats headless;
    EXPECT_EQ(headless.Line(),
              "stats: 0 frames, median 0.000 ms, p99 0.000 ms, 0 draw calls per frame");
    headless.Record(40e-6, std::nullopt);
    EXPECT_EQ(headless.DrawCallsPerFrame(), 0);
    EXPECT_TRUE(std::regex_search(headless.Line(), std::regex("median 0.040 ms, p99 0.040 ms")))
        << headless.Line();
}

TEST(FrameStatsTest, TimesBeyondTheHistogramCountInItsEndBuckets) {
    FrameStats stats;
    for (double seconds : {-1.0, 0.0, 1e-9, 1e9, std::numeric_limits<double>::quiet_NaN()})
        stats.Record(seconds, 0);
    EXPECT_EQ(stats.Frames(), 5u);
    // Three of the five times are negative or tiny, so the third smallest, the median, is in the
    // lowest bucket wherever NaN lands.
    EXPECT_LT(stats.Percentile(0.5), 2e-6);
    EXPECT_GT(stats.Percentile(1.0), 15.0);
    EXPECT_EQ(stats.DrawCallsPerFrame(), 0);
}

TEST(FrameStatsTest, RecordingAFrameNeverAllocates) {
    // Built outside the measured lambda, so what its constructor does is not counted.
    FrameStats stats;
    int frame = 0;
    auto record = [&] {
        ++frame;
        stats.Record(0.001 * (frame % 40), frame % 3 ? 12 : 0);
    };
    EXPECT_EQ(test::AllocationsOnceWarm(record, 10, 100000), 0u);
}

}  // namespace
}  // namespace crumb
