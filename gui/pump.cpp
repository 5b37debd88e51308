// The editor's X events, handled on the host timer: there is no event loop of our own.
#include <cstdio>

#include "gui/gui.h"
#include "instance/params.h"

namespace korvelgui {

std::string Gui::repaintKey() const {
    // Values with four significant digits, so host automation shows without repainting on
    // every tiny change; the eye with three decimals.
    char buf[400];
    size_t n = 0;
    for (int i = 0; i < static_cast<int>(PARAM_COUNT) && n < sizeof buf - 1; ++i) {
        const int w = std::snprintf(buf + n, sizeof buf - n, "%.4g|", param(i));
        if (w < 0) break;
        n += static_cast<size_t>(w);
    }
    if (n < sizeof buf - 1)
        std::snprintf(buf + n, sizeof buf - n, "%d|%d|%d|%d|%.3f", dragKnob, hover, hoverHit ? 1 : 0, winW, eyeShown);
    std::string key(buf);
    // The status line, or the knob readout in its place.
    key += statusShown();
    return key;
}

void Gui::pump() {
    if (!dpy) return;
    bool changed = false;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (!win) continue;
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == win) {
            // The host destroyed its window and ours with it: nothing to draw on until
            // the next set_parent.
            if (surf) cairo_surface_destroy(surf);
            surf = nullptr;
            win = 0;
            continue;
        }
        if (ev.xany.window != win) continue;
        switch (ev.type) {
            case ButtonPress: changed = onPress(ev.xbutton) || changed; break;
            case ButtonRelease: changed = onRelease(ev.xbutton) || changed; break;
            case MotionNotify: changed = onMotion(ev.xmotion) || changed; break;
            case LeaveNotify: changed = onLeave() || changed; break;
            case Expose: changed = true; break;
            default: break;
        }
    }
    if (!win) return;
    std::string key = repaintKey();
    if (changed || key != lastRepaintKey) {
        lastRepaintKey = std::move(key);
        if (surf) repaint();
    }
}

}  // namespace korvelgui
