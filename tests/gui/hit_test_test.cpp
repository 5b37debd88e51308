// Which element a point of the panel hits: the boundaries of every kind of control.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/hit_test.h"

namespace {

TEST(HitTest, EachControlOwnsItsAreaUpToItsBoundary) {
    struct Case {
        double gx, gy;
        int32_t id;
    };
    for (const Case& c : {// Knobs reach 1.3 radii: 39 units for the big ones, 32.5 for the heads.
                          Case{470, 128, 100}, Case{470 + 39, 128, 100}, Case{470 + 39.01, 128, -1},
                          Case{710, 128 - 39, 102}, Case{2610, 128, 106}, Case{2370, 128 + 30, 109},
                          Case{1640 + 32.5, 128, 110}, Case{1640 + 32.6, 128, -1}, Case{1910, 128 - 32.5, 113},
                          // Mode buttons: 40 either side, 20 up and down; the gaps between them hit nothing.
                          Case{1085, 76, 0}, Case{1125, 96, 0}, Case{1045, 56, 0}, Case{1125.01, 76, -1},
                          Case{1085, 102, -1}, Case{1085, 128, 1}, Case{1085, 180, 2}, Case{1085, 200.01, -1},
                          // Head buttons: 31 either side, 18 up and down around rows 100 and 172.
                          Case{1262, 100, 10}, Case{1342 + 31, 118, 11}, Case{1342, 136, -1}, Case{1502, 172, 23},
                          Case{1422 - 31, 154, 22}, Case{1502 + 31.01, 172, -1},
                          // Switches: strictly within 40 units of their centre.
                          Case{2735, 128, 30}, Case{2735 + 39.9, 128, 30}, Case{2735 + 40, 128, -1},
                          Case{1995, 128, 31}, Case{1995, 128 + 39, 31}, Case{1995 + 28.3, 128 + 28.3, -1},
                          // Nowhere, and what a zero-width window gives.
                          Case{0, 0, -1}, Case{2850, 240, -1}, Case{NAN, NAN, -1}, Case{INFINITY, INFINITY, -1}}) {
        EXPECT_EQ(korvelgui::hitTest(c.gx, c.gy), c.id) << c.gx << "," << c.gy;
    }
}

}  // namespace
