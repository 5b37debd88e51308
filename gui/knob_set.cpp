// From a knob position to a parameter value, on the parameter's step, and the four head
// positions moving as one set when they are linked.
#include <algorithm>
#include <cmath>

#include "gui/gui.h"
#include "gui/layout.h"
#include "instance/params.h"

namespace korvelgui {

namespace {

constexpr int HEAD1 = static_cast<int>(P_HEAD1);

bool isHead(int p) { return p >= HEAD1 && p < HEAD1 + 4; }

}  // namespace

void Gui::setKnob(int k, double position) {
    if (k < 0 || k >= KNOB_COUNT || std::isnan(position)) return;
    const int p = KNOB_PARAMS[k];
    position = std::clamp(position, 0.0, 1.0);
    const double v = knobValue(static_cast<uint32_t>(p), position);
    if (isHead(p) && param(P_LINK) > 0.5)
        setLinkedHeads(k, v);
    else
        set(p, v);
}

void Gui::setLinkedHeads(int k, double target) {
    const int moved = KNOB_PARAMS[k] - HEAD1;
    // A drag scales the set it started from, so the ratios do not drift with rounding.
    double base[4];
    for (int i = 0; i < 4; ++i) base[i] = dragKnob == k ? dragStartHeads[i] : param(HEAD1 + i);
    double lo = 0, hi = 1e9;
    for (double b : base) {
        lo = std::max(lo, HEAD_MIN_MS / b);
        hi = std::min(hi, HEAD_MAX_MS / b);
    }
    // The lower bound wins when the two cross: no head may go below the shortest position.
    const double scale = std::max(std::min(target / base[moved], hi), lo);
    double next[4];
    bool factory = true;
    for (int i = 0; i < 4; ++i) {
        next[i] = base[i] * scale;
        factory = factory && std::fabs(next[i] - PARAM_TABLE[HEAD1 + i].def) <= 0.3;
    }
    // Close to the factory spacing (the defaults) the heads snap onto it exactly, so the set can be put
    // back where the unit had it.
    for (int i = 0; i < 4; ++i) set(HEAD1 + i, factory ? PARAM_TABLE[HEAD1 + i].def : next[i]);
}

void Gui::gestureHeads(int k, bool begin) {
    if (!gesture || k < 0 || k >= KNOB_COUNT) return;
    const int p = KNOB_PARAMS[k];
    if (isHead(p) && param(P_LINK) > 0.5) {
        for (int q = HEAD1; q < HEAD1 + 4; ++q) gesture(q, begin);
    } else {
        gesture(p, begin);
    }
}

}  // namespace korvelgui
