// From a knob position to a parameter value, with each knob's steps, and the four head
// positions moving as one set when they are linked.
#include <algorithm>
#include <cmath>

#include "gui/gui.h"
#include "gui/layout.h"
#include "plugin/params.h"
#include "plugin/setting_map.h"

namespace korvelgui {

namespace {

constexpr int HEAD1 = static_cast<int>(P_HEAD1);

bool isHead(int p) { return p >= HEAD1 && p < HEAD1 + 4; }

// 20 to 770 ms in steps of 0.5.
double headMs(double position) { return std::round((750 * position + 20) * 2) / 2; }

}  // namespace

void Gui::setKnob(int k, double position) {
    if (k < 0 || k >= KNOB_COUNT || std::isnan(position)) return;
    const int p = KPARAM[k];
    position = std::clamp(position, 0.0, 1.0);
    if (isHead(p) && param(P_LINK) > 0.5) {
        setLinkedHeads(k, headMs(position));
        return;
    }
    double v;
    switch (p) {
        case P_OUTPUT:  // -24 to 24 dB in steps of 0.5
            v = std::round((48 * position - 24) * 2) / 2;
            break;
        case P_VARISPEED:  // 0.25 to 2 over three octaves, in steps of 0.01
            v = std::round(25 * std::pow(8.0, position)) / 100;
            break;
        case P_LEVEL:  // 20 to 2000 mV over two decades, in steps of 1
            v = std::round(20 * std::pow(100.0, position));
            break;
        default: v = isHead(p) ? headMs(position) : std::round(100 * position) / 10; break;
    }
    set(p, v);
}

void Gui::setLinkedHeads(int k, double target) {
    const int moved = KPARAM[k] - HEAD1;
    // A drag scales the set it started from, so the ratios do not drift with rounding.
    double base[4];
    for (int i = 0; i < 4; ++i) base[i] = dragKnob == k ? dragHeads[i] : param(HEAD1 + i);
    double lo = 0, hi = 1e9;
    for (double b : base) {
        lo = std::max(lo, 20 / b);
        hi = std::min(hi, 770 / b);
    }
    // The lower bound wins when the two cross: no head may go below 20 ms.
    const double scale = std::max(std::min(target / base[moved], hi), lo);
    double next[4];
    bool factory = true;
    for (int i = 0; i < 4; ++i) {
        next[i] = base[i] * scale;
        factory = factory && std::fabs(next[i] - (i + 1) * DRUM_UNIT_MS) <= 0.3;
    }
    // Close to the factory spacing the heads snap onto it exactly, so the set can be put
    // back where the unit had it.
    for (int i = 0; i < 4; ++i) set(HEAD1 + i, factory ? (i + 1) * DRUM_UNIT_MS : next[i]);
}

void Gui::gestureHeads(int k, bool begin) {
    if (!gesture || k < 0 || k >= KNOB_COUNT) return;
    const int p = KPARAM[k];
    if (isHead(p) && param(P_LINK) > 0.5) {
        for (int q = HEAD1; q < HEAD1 + 4; ++q) gesture(q, begin);
    } else {
        gesture(p, begin);
    }
}

}  // namespace korvelgui
