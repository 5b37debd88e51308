/*
 * Pins the loop threshold at chosen arguments, including out-of-range and non-finite ones, to
 * within 1e-12.
 */
#include "engine/loop_threshold.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(LoopThreshold, InterpolatesTheTableAndHoldsItsEnds) {
    // NaN must give 2.0, the same value as 0 and -5.
    struct Case {
        double s, t;
    } cases[] = {{1.0, 0.89}, {1.2, 0.75}, {0.7, 2.0}, {0.71, 1.042}, {3, 0.16},        {1.55, 0.54},
                 {2.4, 0.16}, {0.0, 2.0},  {-5, 2.0},  {NAN, 2.0},    {INFINITY, 0.16}, {0.75, 1.01}};
    for (const Case& c : cases) EXPECT_NEAR(korvel::loopThreshold(c.s), c.t, 1e-12) << c.s;
}
