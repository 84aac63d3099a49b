/*
 * Checks that two generators with one seed yield equal float sequences and that drawn values keep
 * to their bounds.
 */
#include <gtest/gtest.h>

#include "engine/time/Random.hpp"

namespace crumb {
namespace {

TEST(RandomTest, RangesAndReproducibility) {
    Random a(7), b(7);
    bool sawMin = false;
    for (int i = 0; i < 2000; ++i) {
        float f = a.Range(1.0f, 1.6f);
        EXPECT_EQ(f, b.Range(1.0f, 1.6f));
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 1.6f);
        int n = a.Range(0, 3);
        // The second generator draws too, or the pair would fall out of step.
        b.Range(0, 3);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 3);
        sawMin |= n == 0;
    }
    EXPECT_TRUE(sawMin);
    EXPECT_EQ(a.Range(5, 5), 5);
}

}  // namespace
}  // namespace crumb
