// Mouse input on the panel: wheel, clicks, double clicks, drags and hover.
#include <algorithm>

#include "gui/gui.h"
#include "gui/hit_test.h"
#include "gui/layout.h"
#include "instance/params.h"

namespace korvelgui {

namespace {

constexpr unsigned BUTTON_LEFT = 1, WHEEL_UP = 4, WHEEL_DOWN = 5;
// Two left clicks on one knob closer than this reset it.
constexpr uint32_t DOUBLE_CLICK_MS = 350;
// Panel units of vertical pointer travel for the whole knob travel.
constexpr double DRAG_UNITS = 250;
constexpr double WHEEL_STEP = 0.02;

}  // namespace

bool Gui::onPress(const XButtonEvent& e) {
    const double s = winW / PANEL_W;
    const int32_t id = hitTest(e.x / s, e.y / s);
    if (id >= HIT_KNOB) return pressKnob(id - HIT_KNOB, e);
    if (id >= HIT_MODE && id < HIT_MODE + 3) {
        if (e.button == WHEEL_UP || e.button == WHEEL_DOWN) {
            const int m = roundedMode(param(P_MODE));
            set(P_MODE, std::clamp(e.button == WHEEL_UP ? m - 1 : m + 1, 0, 2));
            return true;
        }
        if (e.button != BUTTON_LEFT) return false;
        set(P_MODE, id - HIT_MODE);
        hoverHit = true;
        return true;
    }
    if (e.button != BUTTON_LEFT) return false;
    int p;
    if (id >= HIT_FEEDBACK && id < HIT_FEEDBACK + 4)
        p = P_FEEDBACK1 + (id - HIT_FEEDBACK);
    else if (id >= HIT_PLAYBACK && id < HIT_PLAYBACK + 4)
        p = P_PLAY1 + (id - HIT_PLAYBACK);
    else if (id == HIT_MAINS)
        p = P_MAINS;
    else if (id == HIT_LINK)
        p = P_LINK;
    else
        return false;
    set(p, param(p) > 0.5 ? 0.0 : 1.0);
    hoverHit = true;
    return true;
}

bool Gui::pressKnob(int k, const XButtonEvent& e) {
    const int p = KNOB_PARAMS[k];
    if (e.button == WHEEL_UP || e.button == WHEEL_DOWN) {
        setKnob(k,
                knobPosition(static_cast<uint32_t>(p), param(p)) + (e.button == WHEEL_UP ? WHEEL_STEP : -WHEEL_STEP));
        return true;
    }
    if (e.button != BUTTON_LEFT) return false;
    // Unsigned, so a clock that wrapped or ran backwards gives a huge gap, not a double click.
    const uint32_t gap = static_cast<uint32_t>(e.time) - lastClickTime;
    if (k == lastClickKnob && gap < DOUBLE_CLICK_MS) {
        // Back to the default; linked heads go back to the factory spacing together.
        if (p >= static_cast<int>(P_HEAD1) && param(P_LINK) > 0.5) {
            for (uint32_t i = P_HEAD1; i < P_HEAD1 + 4; ++i) set(static_cast<int>(i), PARAM_TABLE[i].def);
        } else {
            set(p, PARAM_TABLE[p].def);
        }
    } else {
        dragKnob = k;
        dragStartY = e.y;
        dragStartPosition = knobPosition(static_cast<uint32_t>(p), param(p));
        for (int i = 0; i < 4; ++i) dragStartHeads[i] = param(P_HEAD1 + i);
        gestureHeads(k, true);
    }
    hoverHit = true;
    lastClickKnob = k;
    lastClickTime = static_cast<uint32_t>(e.time);
    return true;
}

bool Gui::onRelease(const XButtonEvent& e) {
    if (e.button != BUTTON_LEFT || dragKnob < 0) return false;
    gestureHeads(dragKnob, false);
    dragKnob = -1;
    return true;
}

bool Gui::onMotion(const XMotionEvent& e) {
    const double s = winW / PANEL_W;
    if (dragKnob >= 0) {
        // Up raises the value. A zero-width window gives NaN here, which the setter drops.
        setKnob(dragKnob, (dragStartY - e.y) / DRAG_UNITS / s + dragStartPosition);
        return true;
    }
    const int32_t id = hitTest(e.x / s, e.y / s);
    hoverHit = id != HIT_NONE;
    const bool changed = id != hover;
    hover = id;
    return changed;
}

bool Gui::onLeave() {
    const bool changed = hover >= 0;
    hover = HIT_NONE;
    // The drag goes on outside the window (the server keeps sending us the pointer while
    // the button is held), and so does its highlight.
    if (dragKnob < 0) hoverHit = false;
    return changed;
}

}  // namespace korvelgui
