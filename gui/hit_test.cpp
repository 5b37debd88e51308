/*
 * Tests a point against knob circles, then button columns, and falls back to the two switches; the
 * first match wins.
 */
#include "gui/hit_test.h"

#include <cmath>

#include "gui/layout.h"

namespace korvelgui {

namespace {

int32_t hitSwitch(double gx, double gy) {
    if (std::hypot(gx - MAINS_SWITCH.x, gy - MAINS_SWITCH.y) < 40) return HIT_MAINS;
    if (std::hypot(gx - LINK_SWITCH.x, gy - LINK_SWITCH.y) < 40) return HIT_LINK;
    return HIT_NONE;
}

}  // namespace

// Callers first divide window pixels by winW / PANEL_W.
int32_t hitTest(double gx, double gy) {
    for (int k = 0; k < KNOB_COUNT; ++k) {
        // The grip reaches a little past the knob's cap: 1.3 radii.
        const double dx = gx - KNOB_SPOTS[k].x, dy = gy - KNOB_SPOTS[k].y, r = 1.3 * KNOB_SPOTS[k].r;
        if (dx * dx + dy * dy <= r * r) return HIT_KNOB + k;
    }
    if (std::fabs(gx - MODE_BUTTONS[0].x) <= 40) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(gy - MODE_BUTTONS[i].y) <= 20) return HIT_MODE + i;
        return hitSwitch(gx, gy);
    }
    for (int c = 0; c < 4; ++c) {
        // Within a column the upper row takes y from 82 to 118 and the lower from 154 to 190, so
        // the order of the two tests does not matter.
        if (std::fabs(gx - HEAD_COLUMN_X[c]) > 31) continue;
        if (std::fabs(gy - 100) <= 18) return HIT_FEEDBACK + c;
        if (std::fabs(gy - 172) <= 18) return HIT_PLAYBACK + c;
        return hitSwitch(gx, gy);
    }
    return hitSwitch(gx, gy);
}

}  // namespace korvelgui
