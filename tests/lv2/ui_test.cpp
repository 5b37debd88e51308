// The LV2 editor in a small test host on a private X server: a knob dragged with X events
// reaches the host as port writes framed by touch, and from there the DSP.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None macro breaks GoogleTest's headers.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/layout.h"
#include "instance/state_lines.h"
#include "tests/lv2/lv2_host.h"

namespace {

// One connection for the whole program, never closed: Xvfb resets when its last client goes,
// and refuses the next one for a moment.
Display* testDisplay() {
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

// Plays the host for the editor: the callbacks receive this object as their handle and record what
// they are told. The tests send X events or port values, call idle so that the editor handles
// them, and then look at the records.
struct UiHost : ::testing::Test {
    struct Write {
        uint32_t port;
        float value;
    };
    Display* display = nullptr;
    Window parent = 0;
    void* lib = nullptr;
    const LV2UI_Descriptor* desc = nullptr;
    LV2UI_Handle ui = nullptr;
    Window widget = 0;
    int width = 0, height = 0;
    // What the editor told the host, in order: "T+0" a touch begins, "W0" a write, "T-0" it ends.
    std::vector<std::string> told;
    std::vector<Write> writes;
    // The handle given here comes back as the first argument of the callback, which is how the
    // static functions find the fixture.
    LV2UI_Touch touch{this, onTouch};
    LV2UI_Resize resize{this, onResize};

    static void onWrite(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        auto* h = static_cast<UiHost*>(c);
        // Format 0 is LV2's plain float control value; the size check guards the read through the
        // cast below. A failed assertion leaves just this callback, so the write goes unrecorded.
        ASSERT_EQ(format, 0u);
        ASSERT_EQ(size, sizeof(float));
        h->writes.push_back({port, *static_cast<const float*>(buffer)});
        h->told.push_back("W" + std::to_string(port));
    }
    static void onTouch(LV2UI_Feature_Handle f, uint32_t port, bool grabbed) {
        static_cast<UiHost*>(f)->told.push_back((grabbed ? "T+" : "T-") + std::to_string(port));
    }
    // The editor calls this while it is being instantiated; px() depends on the width stored here.
    static int onResize(LV2UI_Feature_Handle f, int w, int h) {
        static_cast<UiHost*>(f)->width = w;
        static_cast<UiHost*>(f)->height = h;
        return 0;
    }

    void SetUp() override {
        display = testDisplay();
        ASSERT_NE(display, nullptr) << "no X server (the test runs under its own Xvfb)";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1700, 300, 0, 0, 0);
        XMapWindow(display, parent);
        // Makes the server process the window's creation before the editor, which may use its own
        // connection, puts its widget inside.
        XSync(display, False);
        lib = dlopen((lv2test::BUNDLE + "korvel-vantrell-ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        using Entry = const LV2UI_Descriptor* (*)(uint32_t);
        const auto entry = reinterpret_cast<Entry>(dlsym(lib, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        desc = entry(0);
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->URI, KORVEL_LV2_UI_URI);
        // The parent feature carries the window id itself in the pointer, not the address of a
        // variable.
        const LV2_Feature parentF{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        // The feature structs are locals for the length of instantiate, but touch is a member
        // because the editor calls it later, during a drag.
        const LV2_Feature touchF{LV2_UI__touch, &touch};
        const LV2_Feature resizeF{LV2_UI__resize, &resize};
        const LV2_Feature* features[] = {&parentF, &touchF, &resizeF, nullptr};
        LV2UI_Widget w = nullptr;
        ui = desc->instantiate(desc, KORVEL_LV2_URI, lv2test::BUNDLE.c_str(), onWrite, this, &w, features);
        ASSERT_NE(ui, nullptr);
        widget = reinterpret_cast<Window>(w);
        ASSERT_NE(widget, 0u);
        EXPECT_GT(width, 0) << "the editor told the host its size";
        // The editor's size is in whole pixels, so its height may be one off the exact ratio.
        EXPECT_NEAR(height, width * korvelgui::WINDOW_RATIO_H / korvelgui::PANEL_W, 1);
    }
    // The editor goes first, while its code is loaded and its parent window exists. Each step
    // checks its own member because SetUp may have stopped at any of its assertions. The display
    // stays open for the next test.
    void TearDown() override {
        if (ui) desc->cleanup(ui);
        if (lib) dlclose(lib);
        if (parent) XDestroyWindow(display, parent);
        if (display) XSync(display, False);
    }

    int idle() {
        // Events the test has sent must have reached the server before the editor looks for them,
        // or this call could find nothing to do.
        XSync(display, False);
        const auto* i = static_cast<const LV2UI_Idle_Interface*>(desc->extension_data(LV2_UI__idleInterface));
        // A nonzero result is how an LV2 editor reports that it was closed, so the tests expect 0.
        return i->idle(ui);
    }
    // Converts layout units to pixels at the editor's actual width: if that is half of PANEL_W,
    // 100 units become 50 pixels. The same scale serves x and y.
    int px(double units) const { return static_cast<int>(std::lround(units * width / korvelgui::PANEL_W)); }
    void send(int type, int x, int y, unsigned long time) {
        XEvent ev{};
        long mask = 0;
        if (type == MotionNotify) {
            // Button1Mask in the state says that the button is held, which makes the motion a
            // drag.
            ev.xmotion =
                XMotionEvent{type, 0, True,        display,      widget, DefaultRootWindow(display), 0, time, x, y,
                             x,    y, Button1Mask, NotifyNormal, True};
            mask = PointerMotionMask;
        } else {
            ev.xbutton = XButtonEvent{type, 0, True, display, widget, DefaultRootWindow(display), 0, time, x, y,
                                      x,    y, 0,    1,       True};
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }
        // The server passes the event to clients that selected this mask on the widget. The result
        // says that the request could be sent, not that the editor acted on it.
        ASSERT_NE(XSendEvent(display, widget, False, mask, &ev), 0);
    }
};

TEST_F(UiHost, DraggedKnobReachesTheHostAsPortWritesFramedByTouchAndTheDspTakesThem) {
    EXPECT_EQ(idle(), 0);
    const korvelgui::KnobSpot& input = korvelgui::KNOB_SPOTS[0];  // P_INPUT
    send(ButtonPress, px(input.x), px(input.y), 1000);
    EXPECT_EQ(idle(), 0);
    // Four steps of 15 pixels upwards, y growing downwards in X, end 60 pixels above the press.
    // The release comes at that same point and so adds no movement.
    for (int step = 1; step <= 4; ++step) {
        send(MotionNotify, px(input.x), px(input.y) - step * 15, 1000 + step * 20);
        EXPECT_EQ(idle(), 0);
    }
    send(ButtonRelease, px(input.x), px(input.y) - 60, 1200);
    EXPECT_EQ(idle(), 0);

    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front(), "T+0");
    EXPECT_EQ(told.back(), "T-0");
    // Checks what lies between the two ends: for T+0, W0, W0, T-0 these are entries 1 and 2. The
    // size check above guarantees at least one.
    for (size_t i = 1; i + 1 < told.size(); ++i) EXPECT_EQ(told[i], "W0") << i;
    ASSERT_FALSE(writes.empty());
    const float turned = writes.back().value;
    EXPECT_GT(turned, PARAM_TABLE[P_INPUT].def) << "dragged up";

    // The host hands the write to the DSP's port; the DSP's state then holds it.
    lv2test::Library dspLib;
    // Declared after its Library, so it is destroyed first, while the code is still loaded.
    lv2test::Plugin dsp(dspLib, 48000);
    dsp.activate();
    dsp.controls[P_INPUT] = turned;
    dsp.run(64);
    lv2test::SavedState saved;
    ASSERT_EQ(dsp.save(saved), LV2_STATE_SUCCESS);
    StateLines read;
    std::string error;
    ASSERT_TRUE(readStateLines(saved.entries.at(dspLib.uri(KORVEL_LV2_STATE_KEY)).data.c_str(), StateReading::Strict,
                               read, error));
    EXPECT_EQ(read.value[P_INPUT], static_cast<double>(turned));
}

TEST_F(UiHost, HostValuesAreNotSentBack) {
    const float volume = 3;
    desc->port_event(ui, P_VOLUME, sizeof volume, 0, &volume);
    const float eye = 0.5f;
    // The eye is a port the DSP writes, so the editor receives it as a display value in the same
    // way as a parameter.
    desc->port_event(ui, LV2_EYE, sizeof eye, 0, &eye);
    EXPECT_EQ(idle(), 0);
    // told records touches as well as writes, so one empty list rules out both.
    EXPECT_TRUE(told.empty());
}

}  // namespace
