// An editor shown in a host window, driven by X events sent to its window from the test's
// own connection, with the timer ticked by hand and the host's output events collected.
#pragma once

#include "tests/gui/fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/layout.h"
#include "plugin/process.h"

namespace guitest {

class Panel : public Editor {
protected:
    void SetUp() override {
        Editor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
        ASSERT_TRUE(setParent(hostWindow(3600, 700)));
        resize(2280);  // 0.8 pixels per panel unit
        ASSERT_TRUE(EXT_GUI.show(plugin));
        tick();
        flushed();  // nothing from setting up counts
    }

    void resize(int w) {
        ASSERT_TRUE(
            EXT_GUI.set_size(plugin, static_cast<uint32_t>(w), static_cast<uint32_t>(std::lround(w * 458.5 / 2850))));
    }
    double scale() { return gui()->winW / korvelgui::PANEL_W; }
    void store(int p, double v) { pl().params[static_cast<size_t>(p)].store(v); }
    // The instance as its editor sees it while a host processes: active, a block just done.
    void processing() {
        pl().active.store(true);
        pl().lastBlockNs.store(monotonicNs());
    }
    double value(int p) { return pl().params[static_cast<size_t>(p)].load(); }

    // Window pixel of a panel coordinate.
    int px(double units) { return static_cast<int>(std::lround(units * scale())); }

    // Sends one event to the editor's window, at a point given in window pixels.
    void send(int type, int x, int y, unsigned button = 0, unsigned long time = 0) {
        XEvent ev{};
        ev.type = type;
        long mask = 0;
        const Window win = gui()->win;
        switch (type) {
            case ButtonPress:
            case ButtonRelease:
                ev.xbutton = XButtonEvent{type, 0, True, xdisplay(), win, DefaultRootWindow(xdisplay()), 0, time, x, y,
                                          x,    y, 0,    button,     True};
                mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
                break;
            case MotionNotify:
                ev.xmotion = XMotionEvent{type, 0, True, xdisplay(), win, DefaultRootWindow(xdisplay()), 0,
                                          time, x, y,    x,          y,   button ? Button1Mask : 0u,     NotifyNormal,
                                          True};
                mask = PointerMotionMask;
                break;
            case LeaveNotify:
                ev.xcrossing.type = LeaveNotify;
                ev.xcrossing.window = win;
                ev.xcrossing.x = x;
                ev.xcrossing.y = y;
                ev.xcrossing.mode = NotifyNormal;
                ev.xcrossing.detail = NotifyAncestor;
                mask = LeaveWindowMask;
                break;
            case Expose:
                ev.xexpose.type = Expose;
                ev.xexpose.window = win;
                ev.xexpose.width = 10;
                ev.xexpose.height = 10;
                mask = ExposureMask;
                break;
            default: FAIL() << "no such event in these tests";
        }
        ASSERT_NE(XSendEvent(xdisplay(), win, False, mask, &ev), 0);
    }

    // Server time for a press: the one given, else a second after the last, so that
    // presses are no double clicks unless a test says so.
    unsigned long at(unsigned long time) { return time ? time : (clock += 1000); }

    // Press and release of a button over a point in panel units.
    void click(double gx, double gy, unsigned button = 1, unsigned long time = 0) {
        time = at(time);
        send(ButtonPress, px(gx), px(gy), button, time);
        send(ButtonRelease, px(gx), px(gy), button, time + 40);
    }
    void wheel(double gx, double gy, bool up) { click(gx, gy, up ? 4 : 5); }

    // Left button down on knob k; moves relative to where it went down, in panel units
    // (up positive).
    void pressKnob(int k, unsigned long time = 0) {
        send(ButtonPress, px(korvelgui::KNOB_SPOTS[k].x), px(korvelgui::KNOB_SPOTS[k].y), 1, at(time));
    }
    void moveBy(int k, double upUnits) {
        send(MotionNotify, px(korvelgui::KNOB_SPOTS[k].x), px(korvelgui::KNOB_SPOTS[k].y) - px(upUnits), 1);
    }
    void releaseAt(int k) { send(ButtonRelease, px(korvelgui::KNOB_SPOTS[k].x), px(korvelgui::KNOB_SPOTS[k].y), 1); }

    // One timer tick after the server has delivered everything sent so far.
    void tick() {
        XSync(xdisplay(), False);
        if (editor().display) XSync(editor().display, False);
        EXT_TIMER.on_timer(plugin, editor().timerId);
    }

    // The host's flush: the output events it receives, as "B2 V2=7 E2" (gesture begin,
    // value, gesture end with their parameter ids).
    std::string flushed(bool values = true) {
        host::OutputEvents out;
        const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        params->flush(plugin, nullptr, &out.list);
        return describe(out, values);
    }
    // The same through a process call, as a host that is playing delivers them.
    std::string processed(bool values = true) {
        host::OutputEvents out;
        host::InputEvents in;
        host::processBlock(plugin, 0, nullptr, nullptr, &in.list, &out.list);
        return describe(out, values);
    }

    unsigned long clock = 100000;

    static std::string describe(const host::OutputEvents& out, bool values) {
        std::string s;
        for (const auto& e : out.events) {
            char buf[64];
            if (e.type == CLAP_EVENT_PARAM_VALUE) {
                if (values)
                    std::snprintf(buf, sizeof buf, "V%u=%.10g", e.param, e.value);
                else
                    std::snprintf(buf, sizeof buf, "V%u", e.param);
            } else {
                std::snprintf(buf, sizeof buf, "%c%u", e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'B' : 'E', e.param);
            }
            if (e.time != 0) std::snprintf(buf + std::strlen(buf), sizeof buf - std::strlen(buf), "@%u", e.time);
            s += s.empty() ? "" : " ";
            s += buf;
        }
        return s;
    }
};

}  // namespace guitest
