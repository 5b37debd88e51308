// Mouse input as the X server delivers it: events sent to the editor's window, handled on the
// timer tick, seen in the parameter store and in the output events the host receives.
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "gui/layout.h"
#include "instance/setting_map.h"
#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::HEAD_COLUMN_X;
using korvelgui::KNOB_SPOTS;
using korvelgui::MODE_BUTTONS;

// Indices into KNOB_SPOTS, not parameter numbers: Level is knob 5 but parameter 14, and the head
// knobs 10 to 13 turn parameters 20 to 23.
constexpr int VOLUME_KNOB = 2, BASS_KNOB = 3, LEVEL_KNOB = 5, OUTPUT_KNOB = 6, DRY_KNOB = 7, VARISPEED_KNOB = 8,
              HEAD1_KNOB = 10, HEAD2_KNOB = 11, HEAD3_KNOB = 12;

using Input = Panel;

TEST_F(Input, DragCoversTheTravelInTwoHundredFiftyPanelUnitsAndClampsAtTheEnds) {
    // The full travel is 250 panel units. Volume gains 125 / 250 * 10 = 5, Bass loses 40 / 250 *
    // 10 = 1.6. Output would reach -14.4 + 24 = 9.6 and lands on 9.5, so results also settle on
    // the parameter's step. Level is logarithmic: half the travel is a factor of ten, 50 to 500.
    struct Case {
        int knob, param;
        double start;
        double up;  // panel units
        double want;
    };
    // From position 0.2 (or the nearest value), half the travel up.
    for (const Case& c : {Case{VOLUME_KNOB, 2, 2.0, 125, 7.0}, Case{OUTPUT_KNOB, 15, -14.4, 125, 9.5},
                          Case{LEVEL_KNOB, 14, 50, 125, 500}, Case{VARISPEED_KNOB, 18, 0.25, 125, 0.71},
                          Case{HEAD2_KNOB, 21, 2 * DRUM_UNIT_MS, 125, 524}, Case{BASS_KNOB, 3, 5, 75, 8},
                          Case{BASS_KNOB, 3, 5, -40, 3.4}}) {
        SCOPED_TRACE("knob " + std::to_string(c.knob));
        store(c.param, c.start);
        pressKnob(c.knob);
        moveBy(c.knob, c.up);
        tick();
        EXPECT_EQ(value(c.param), c.want);
        EXPECT_EQ(gui()->dragKnob, c.knob);
        // moveBy counts from the knob's centre, not from the last position, and the value follows
        // the total distance since the press: 400 units are 1.6 travels, so the drag clamps at one
        // end and then, at -400, at the other.
        moveBy(c.knob, 400);  // far past the top
        tick();
        EXPECT_EQ(value(c.param), PARAM_TABLE[c.param].max);
        moveBy(c.knob, -400);
        tick();
        EXPECT_EQ(value(c.param), PARAM_TABLE[c.param].min);
        releaseAt(c.knob);
        tick();
        EXPECT_EQ(gui()->dragKnob, -1);
        // B, V and E stand for gesture begin, value and gesture end. The start value comes with
        // the press, before any move.
        char want[200];
        std::snprintf(want, sizeof want, "B%d V%d=%.10g V%d=%.10g V%d=%.10g V%d=%.10g E%d", c.param, c.param, c.start,
                      c.param, c.want, c.param, PARAM_TABLE[c.param].max, c.param, PARAM_TABLE[c.param].min, c.param);
        EXPECT_EQ(flushed(), want) << "one gesture from press to release, its value at the press, a value per move";
    }
}

TEST_F(Input, DragScalesWithTheWindowAndIgnoresSideways) {
    resize(1425);  // 0.5 pixels per panel unit: 62.5 px is 125 units
    store(2, 2.0);
    pressKnob(VOLUME_KNOB);
    const int y0 = px(KNOB_SPOTS[VOLUME_KNOB].y);
    // 100 units are 0.4 of the travel, so 2 becomes 6; the 300 pixels sideways must add nothing.
    send(MotionNotify, px(KNOB_SPOTS[VOLUME_KNOB].x) + 300, y0 - 50, 1);  // 100 units up, far to the right
    tick();
    EXPECT_EQ(value(2), 6.0);
    releaseAt(VOLUME_KNOB);
    tick();
    EXPECT_EQ(flushed(), "B2 V2=2 V2=6 E2");
}

TEST_F(Input, WheelStepsKnobsByOneFiftiethOfTheTravel) {
    struct Case {
        int knob, param;
        double start;
        bool up;
        double want;
    };
    // One notch is 10 / 50 = 0.2 on Volume. Output's 48 / 50 = 0.96 settles on 1.0, Dry stops at
    // its end of 10 instead of 10.1, and a head's 750 / 50 = 15 lands on 89.5.
    for (const Case& c : {Case{VOLUME_KNOB, 2, 5.0, true, 5.2}, Case{VOLUME_KNOB, 2, 5.0, false, 4.8},
                          Case{OUTPUT_KNOB, 15, 0, true, 1.0}, Case{DRY_KNOB, 17, 9.9, true, 10},
                          Case{HEAD1_KNOB, 20, DRUM_UNIT_MS, true, 89.5}}) {
        store(c.param, c.start);
        wheel(KNOB_SPOTS[c.knob].x, KNOB_SPOTS[c.knob].y, c.up);
        tick();
        EXPECT_EQ(value(c.param), c.want) << c.knob;
        EXPECT_EQ(gui()->dragKnob, -1) << "the wheel opens no drag";
        // Unlike a press, a wheel notch reports only the new value, and its gesture is complete at
        // once.
        char want[96];
        std::snprintf(want, sizeof want, "B%d V%d=%.10g E%d", c.param, c.param, c.want, c.param);
        EXPECT_EQ(flushed(), want);
    }
}

TEST_F(Input, WheelAtTheStopAndOverButtonsAndSwitchesChangesNothing) {
    store(2, 0.0);
    const int requests = host.flushRequests;
    wheel(KNOB_SPOTS[VOLUME_KNOB].x, KNOB_SPOTS[VOLUME_KNOB].y, false);
    // Rows 100 and 172 hold the feedback and playback buttons, parameters 10 to 13 and 6 to 9,
    // which the loop below must find at their defaults.
    for (double x : HEAD_COLUMN_X) {
        wheel(x, 100, true);
        wheel(x, 172, false);
    }
    wheel(2735, 128, true);
    wheel(1995, 128, false);
    // Middle and right buttons on a knob do nothing either.
    click(KNOB_SPOTS[BASS_KNOB].x, KNOB_SPOTS[BASS_KNOB].y, 2);
    click(KNOB_SPOTS[BASS_KNOB].x, KNOB_SPOTS[BASS_KNOB].y, 3);
    tick();
    EXPECT_EQ(value(2), 0.0);
    for (int p = 6; p <= 13; ++p) EXPECT_EQ(value(p), PARAM_TABLE[p].def) << p;
    EXPECT_EQ(value(16), 0.0);
    EXPECT_EQ(value(24), 0.0);
    EXPECT_EQ(value(3), 5.0);
    EXPECT_EQ(flushed(), "");
    EXPECT_EQ(host.flushRequests, requests) << "nothing queued, so no flush asked for";
}

TEST_F(Input, ModeButtonsByClickAndWheel) {
    struct Step {
        int button;  // 1 click, 4 wheel up, 5 wheel down
        int target;  // mode button under the pointer
        double want;
        const char* events;
    };
    store(5, 1);
    // The steps build on one another, starting from mode 1. A click picks the button under the
    // pointer; the wheel goes one mode back or on from the current one, whichever mode button it
    // is over. At the ends, on the button already chosen and with the right button, no event may
    // appear.
    for (const Step& s : {Step{1, 0, 0, "B5 V5=0 E5"}, Step{4, 1, 0, ""}, Step{5, 0, 1, "B5 V5=1 E5"},
                          Step{5, 2, 2, "B5 V5=2 E5"}, Step{5, 1, 2, ""}, Step{4, 2, 1, "B5 V5=1 E5"},
                          Step{1, 2, 2, "B5 V5=2 E5"}, Step{1, 2, 2, ""}, Step{3, 0, 2, ""}}) {
        click(MODE_BUTTONS[s.target].x, MODE_BUTTONS[s.target].y, static_cast<unsigned>(s.button));
        tick();
        EXPECT_EQ(value(5), s.want) << s.button << " on " << s.target;
        EXPECT_EQ(flushed(), s.events) << s.button << " on " << s.target;
    }
    // A mode between the steps counts as its nearest one.
    store(5, 1.4);
    // 1.4 counts as 1 and one notch up gives 0; without the rounding 0.4 would be left.
    wheel(MODE_BUTTONS[0].x, MODE_BUTTONS[0].y, true);
    tick();
    EXPECT_EQ(value(5), 0.0);
}

TEST_F(Input, ClicksToggleHeadButtonsAndSwitches) {
    struct Case {
        double x, y;
        int param;
    };
    // Two points lie off the centre: 18 units down is still the edge of a head button, and 30
    // units is inside the switch's circle of 40.
    for (const Case& c :
         {Case{HEAD_COLUMN_X[0], 100, 10}, Case{HEAD_COLUMN_X[3], 100, 13}, Case{HEAD_COLUMN_X[1], 172, 7},
          Case{HEAD_COLUMN_X[2], 172 + 18, 8}, Case{2735, 128, 16}, Case{1995, 128 + 30, 24}}) {
        const double before = value(c.param);
        click(c.x, c.y);
        tick();
        EXPECT_EQ(value(c.param), before > 0.5 ? 0.0 : 1.0) << c.param;
        click(c.x, c.y);
        tick();
        EXPECT_EQ(value(c.param), before) << c.param;
        EXPECT_TRUE(gui()->hoverHit);
        char want[64];
        std::snprintf(want, sizeof want, "B%d V%d=%g E%d B%d V%d=%g E%d", c.param, c.param, before > 0.5 ? 0.0 : 1.0,
                      c.param, c.param, c.param, before, c.param);
        EXPECT_EQ(flushed(), want);
    }
}

TEST_F(Input, DoubleClickResetsTheKnobWithoutAGesture) {
    struct Case {
        int knob, param;
        double start;
        bool link;
        double want;
    };
    for (const Case& c :
         {Case{OUTPUT_KNOB, 15, 6, false, 0}, Case{DRY_KNOB, 17, 2, false, 6.7}, Case{LEVEL_KNOB, 14, 1000, false, 200},
          Case{HEAD3_KNOB, 22, 400, false, 3 * DRUM_UNIT_MS}, Case{HEAD1_KNOB, 20, 400, false, DRUM_UNIT_MS}}) {
        SCOPED_TRACE("knob " + std::to_string(c.knob));
        store(c.param, c.start);
        // The presses are 200 ms apart, inside the double-click time. All four events wait in the
        // queue and one tick handles them in order.
        pressKnob(c.knob, 1000);
        releaseAt(c.knob);
        pressKnob(c.knob, 1200);
        releaseAt(c.knob);
        tick();
        EXPECT_EQ(value(c.param), c.want);
        EXPECT_EQ(gui()->dragKnob, -1);
        char want[128];
        std::snprintf(want, sizeof want, "B%d V%d=%.10g E%d B%d V%d=%.10g E%d", c.param, c.param, c.start, c.param,
                      c.param, c.param, c.want, c.param);
        EXPECT_EQ(flushed(), want) << "the first click's gesture with the value it leaves, then the reset alone";
    }
    // The other heads stay where they are while the link is off.
    EXPECT_EQ(value(21), PARAM_TABLE[21].def);
    EXPECT_EQ(value(23), PARAM_TABLE[23].def);
}

TEST_F(Input, DoubleClickOnALinkedHeadPutsAllFourBackAndAThirdClickResetsAgain) {
    store(24, 1);
    for (int i = 0; i < 4; ++i) store(20 + i, 100.0 * (i + 1));
    pressKnob(HEAD2_KNOB, 5000);
    releaseAt(HEAD2_KNOB);
    pressKnob(HEAD2_KNOB, 5100);
    releaseAt(HEAD2_KNOB);
    tick();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value(20 + i), (i + 1) * DRUM_UNIT_MS) << i;
    // Throws away the events so far, so the last check sees the third click alone.
    flushed();
    // The host moves it again; a third quick click counts as a double click with the second.
    store(21, 300);
    // Only 200 ms after the press at 5100, so a reset must not clear the memory of the last click.
    pressKnob(HEAD2_KNOB, 5300);
    releaseAt(HEAD2_KNOB);
    tick();
    EXPECT_EQ(value(21), 2 * DRUM_UNIT_MS);
    // flushed(false) leaves out the values. Though the link is on, only head 2 had moved from its
    // place, so it alone gets a gesture.
    EXPECT_EQ(flushed(false), "B21 V21 E21");
}

TEST_F(Input, DoubleClickCountsMillisecondsAcrossTheServerClockWrap) {
    struct Case {
        unsigned long first, second;
        bool reset;
    };
    // The limit is 350 ms, exclusive. X times are 32 bits wide and wrap: from 4294967200 to 50 is
    // 96 + 50 = 146 ms, a double click, while 4294967000 to 100 is 396 ms. A time that goes back,
    // 1000 to 900, counts as almost the whole 32-bit range. The difference must be cut to 32 bits,
    // since unsigned long can hold 64.
    for (const Case& c :
         {Case{1000, 1349, true}, Case{1000, 1350, false}, Case{4294967200u, 50, true}, Case{4294967000u, 100, false},
          Case{4000000000u, 5, false}, Case{1000, 900, false}, Case{1000, 1000, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        store(17, 2);
        // All cases use one knob, and the last one presses at 1000, just 100 ms after the 900 that
        // ended the case before; its first press would otherwise already reset.
        gui()->lastClickKnob = -2;  // no earlier click counts
        pressKnob(DRY_KNOB, c.first);
        releaseAt(DRY_KNOB);
        pressKnob(DRY_KNOB, c.second);
        tick();
        EXPECT_EQ(value(17), c.reset ? 6.7 : 2.0);
        EXPECT_EQ(gui()->dragKnob, c.reset ? -1 : DRY_KNOB) << "a slow second click starts a drag";
        releaseAt(DRY_KNOB);
        tick();
        flushed();
    }
}

TEST_F(Input, ClicksOnDifferentKnobsAreNoDoubleClick) {
    store(2, 3);
    store(3, 3);
    pressKnob(VOLUME_KNOB, 1000);
    releaseAt(VOLUME_KNOB);
    pressKnob(BASS_KNOB, 1100);
    releaseAt(BASS_KNOB);
    tick();
    EXPECT_EQ(value(2), 3.0);
    EXPECT_EQ(value(3), 3.0);
    EXPECT_EQ(flushed(), "B2 V2=3 E2 B3 V3=3 E3");
}

TEST_F(Input, LeavingTheWindowDuringADragKeepsTheDragAndItsRing) {
    store(2, 2.0);
    send(MotionNotify, px(KNOB_SPOTS[VOLUME_KNOB].x), px(KNOB_SPOTS[VOLUME_KNOB].y));
    tick();
    // hover numbers knobs from 100, dragKnob from 0.
    EXPECT_EQ(gui()->hover, 100 + VOLUME_KNOB);
    pressKnob(VOLUME_KNOB);
    moveBy(VOLUME_KNOB, 25);
    send(LeaveNotify, px(KNOB_SPOTS[VOLUME_KNOB].x), -5);
    tick();
    EXPECT_EQ(gui()->hover, -1);
    EXPECT_EQ(gui()->dragKnob, VOLUME_KNOB);
    // hoverHit stays true although hover is -1, so code that reads it must not take it to mean
    // that hover names an element.
    EXPECT_TRUE(gui()->hoverHit) << "the dragged knob keeps its highlight";
    // The ring is still drawn around the dragged knob.
    XImage* img = grab();
    ASSERT_NE(img, nullptr);
    const double ringX = KNOB_SPOTS[VOLUME_KNOB].x + 1.15 * KNOB_SPOTS[VOLUME_KNOB].r;
    bool ring = false;
    for (int d = -1; d <= 1; ++d)
        ring = ring ||
               guitest::near(guitest::pixel(img, px(ringX) + d, px(KNOB_SPOTS[VOLUME_KNOB].y)), {208, 154, 16}, 25);
    XDestroyImage(img);
    EXPECT_TRUE(ring);
    // The server goes on reporting the pointer above the window while the button is held.
    send(MotionNotify, px(KNOB_SPOTS[VOLUME_KNOB].x), px(KNOB_SPOTS[VOLUME_KNOB].y) - px(125), 1);
    tick();
    // Counted from the press, 2 + 5 = 7, and not from the 3 that the earlier move left.
    EXPECT_EQ(value(2), 7.0);
    releaseAt(VOLUME_KNOB);
    tick();
    EXPECT_EQ(gui()->dragKnob, -1);
    EXPECT_EQ(flushed(), "B2 V2=2 V2=3 V2=7 E2");
}

TEST_F(Input, HoverFollowsThePointerUntilItLeaves) {
    struct Case {
        double x, y;
        int hover;
    };
    for (const Case& c : {Case{MODE_BUTTONS[2].x, MODE_BUTTONS[2].y, 2}, Case{HEAD_COLUMN_X[1], 100, 11},
                          Case{HEAD_COLUMN_X[3], 172, 23}, Case{2735, 128, 30}, Case{1995, 128, 31},
                          Case{KNOB_SPOTS[9].x, KNOB_SPOTS[9].y, 109}, Case{50, 50, -1}}) {
        send(MotionNotify, px(c.x), px(c.y));
        tick();
        EXPECT_EQ(gui()->hover, c.hover) << c.x << "," << c.y;
        EXPECT_EQ(gui()->hoverHit, c.hover >= 0);
    }
    send(MotionNotify, px(1995), px(128));
    // Both events fall into one tick and are taken in order, so the leave decides the final state.
    send(LeaveNotify, 0, 0);
    tick();
    EXPECT_EQ(gui()->hover, -1);
    EXPECT_FALSE(gui()->hoverHit);
    EXPECT_EQ(flushed(), "") << "hovering changes no parameter";
}

TEST_F(Input, AZeroWidthWindowNeverSendsNaNToTheStore) {
    store(2, 4);
    pressKnob(VOLUME_KNOB);
    tick();
    // Drops the gesture's begin and first value; the gesture itself stays open, so the next string
    // starts without a B.
    flushed();
    const int y0 = px(KNOB_SPOTS[VOLUME_KNOB].y);
    gui()->winW = 0;  // a drag over a window that has no width gives 0/0 and x/0
    // y0 is the press position, so dy = 0 gives 0/0, 10 gives plus infinity and -10 minus
    // infinity. The order matters: the last clamp leaves the value at 0.
    for (int dy : {0, 10, -10}) send(MotionNotify, 5, y0 - dy, 1);
    tick();
    gui()->winW = 2280;
    releaseAt(VOLUME_KNOB);
    tick();
    EXPECT_EQ(flushed(), "V2=10 V2=0 E2") << "infinities clamp at the ends; 0/0 changes nothing";
    EXPECT_EQ(value(2), 0.0);

    // The setter the editor calls drops what is not a number, with no flush request.
    const int requests = host.flushRequests;
    // Here even the infinities are dropped: clamping belongs to the drag, and setParam takes only
    // finite numbers.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        gui()->setParam(2, bad);
        gui()->setKnob(VOLUME_KNOB, std::numeric_limits<double>::quiet_NaN());
    }
    EXPECT_EQ(value(2), 0.0);
    EXPECT_EQ(host.flushRequests, requests);
    EXPECT_EQ(flushed(), "");
}

TEST_F(Input, EventsReachAPlayingHostThroughProcess) {
    store(2, 2.0);
    pressKnob(VOLUME_KNOB);
    moveBy(VOLUME_KNOB, 125);
    tick();
    EXPECT_EQ(processed(), "B2 V2=2 V2=7") << "the gesture stays open across blocks";
    moveBy(VOLUME_KNOB, 25);
    releaseAt(VOLUME_KNOB);
    tick();
    EXPECT_EQ(processed(), "V2=3 E2");
    click(HEAD_COLUMN_X[0], 172);
    tick();
    EXPECT_EQ(processed(), "B6 V6=1 E6");
    EXPECT_EQ(processed(), "");
}

// A drag with the server's own pointer (XTest): the window has asked for the right events,
// and the server keeps reporting the held button to it after the pointer has left.
// XTest is loaded at run time, so the editor's own link needs no X extension library.
struct XTest {
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned, Bool, unsigned long);
    // Must be declared before the two pointers, whose initialisers read it: members are
    // initialised in order of declaration. A missing library or symbol leaves a null pointer, and
    // ok() is then false.
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    Motion motion = lib ? reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
    Button button = lib ? reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
    ~XTest() {
        if (lib) dlclose(lib);
    }
    bool ok() const { return motion && button; }
};

using RealPointer = Panel;

TEST_F(RealPointer, DragLeavesTheWindowAndEndsWhereverTheButtonIsReleased) {
    XTest xt;
    if (!xt.ok()) GTEST_SKIP() << "no XTest library";
    Display* x = guitest::xdisplay();
    int rx = 0, ry = 0;
    Window child;
    // XTest moves the pointer in root window coordinates, so the editor's corner is needed as an
    // offset.
    ASSERT_TRUE(XTranslateCoordinates(x, gui()->win, DefaultRootWindow(x), 0, 0, &rx, &ry, &child));
    auto moveTo = [&](int wx, int wy) {
        // The screen number -1 means the screen the pointer is on. XSync makes sure the server has
        // taken the move before the next tick reads events.
        xt.motion(x, -1, rx + wx, ry + wy, 0);
        XSync(x, False);
    };
    // Whatever fails, the shared server is left with the button up and the pointer away.
    struct Restore {
        // Holds a reference, so xt must outlive it; restore is declared after xt and thus
        // destroyed first, while the library is still loaded.
        XTest& xt;
        Display* x;
        bool down = false;
        ~Restore() {
            if (down) xt.button(x, 1, False, 0);
            xt.motion(x, -1, 2990, 1190, 0);
            XSync(x, False);
        }
    } restore{xt, x};

    store(2, 2.0);
    const int kx = px(KNOB_SPOTS[2].x), ky = px(KNOB_SPOTS[2].y);
    moveTo(kx, ky);
    tick();
    EXPECT_EQ(gui()->hover, 102);
    xt.button(x, 1, True, 0);
    restore.down = true;
    XSync(x, False);
    moveTo(kx, gui()->winH + 100);  // below the editor, inside the host's window
    tick();
    EXPECT_EQ(gui()->hover, -1) << "the pointer left";
    EXPECT_EQ(gui()->dragKnob, 2);
    // From 2, only 50 units downwards reach the stop, and the pointer is well past that.
    EXPECT_EQ(value(2), 0.0);
    moveTo(kx, ky - px(125));
    tick();
    EXPECT_EQ(value(2), 7.0);
    // This move sets the value to 0 once more before the release, which is why the expected string
    // has a second V2=0.
    moveTo(kx, gui()->winH + 100);
    xt.button(x, 1, False, 0);
    restore.down = false;
    XSync(x, False);
    tick();
    EXPECT_EQ(gui()->dragKnob, -1) << "the release outside reaches the window that had the press";
    EXPECT_EQ(flushed(), "B2 V2=2 V2=0 V2=7 V2=0 E2");
}

// A host that records a gesture takes the value sent inside it; one that gets none may store
// 0 for the parameter. Through the shared object, with the editor's window found as a host
// would see it: every gesture from press to release carries the parameter's value.
TEST(SharedObject, EveryGestureCarriesTheParametersValue) {
    Display* x = guitest::xdisplay();
    if (!x) GTEST_SKIP() << "no X server";
    host::Library lib;
    ASSERT_EQ(lib.open(KORVEL_CLAP_PATH), "");
    host::Host h;
    host::Instance inst(lib, h);
    ASSERT_TRUE(inst.ok());
    const auto* gui = inst.ext<clap_plugin_gui_t>("clap.gui");
    const auto* timer = inst.ext<clap_plugin_timer_support_t>("clap.timer-support");
    ASSERT_TRUE(gui && timer);
    const Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 3000, 600, 0, 0, 0);
    XMapWindow(x, parent);
    XSync(x, False);
    ASSERT_TRUE(gui->create(inst.plugin, "x11", false));
    ASSERT_TRUE(gui->set_size(inst.plugin, 2850, 458));  // one pixel per panel unit
    clap_window_t cw{};
    cw.api = CLAP_WINDOW_API_X11;
    cw.x11 = parent;
    ASSERT_TRUE(gui->set_parent(inst.plugin, &cw));
    ASSERT_TRUE(gui->show(inst.plugin));
    XSync(x, False);
    Window root, up, *children = nullptr;
    unsigned count = 0;
    // The GUI calls hand out no window id, so the editor is found as the parent's only child; the
    // list belongs to the caller and is freed with XFree.
    ASSERT_TRUE(XQueryTree(x, parent, &root, &up, &children, &count));
    ASSERT_EQ(count, 1u);
    const Window editor = children[0];
    XFree(children);

    unsigned long time = 1000;
    auto button = [&](int type, int knob, int up) {
        const int kx = static_cast<int>(KNOB_SPOTS[knob].x), ky = static_cast<int>(KNOB_SPOTS[knob].y) - up;
        XEvent ev{};
        if (type == MotionNotify) {
            ev.xmotion =
                XMotionEvent{type, 0, True, x, editor, root, 0, time, kx, ky, kx, ky, Button1Mask, NotifyNormal, True};
        } else {
            ev.xbutton = XButtonEvent{type, 0, True, x, editor, root, 0, time, kx, ky, kx, ky, 0, 1, True};
        }
        // With an empty event mask the server delivers to the client that created the window,
        // whatever that client has asked for.
        XSendEvent(x, editor, False, 0, &ev);
        time += 1000;  // never a double click
    };
    // The host's view: events of one timer tick and flush, as "B2 V2=10 E2".
    auto hostSees = [&] {
        // Makes the server take all events sent before, so that one gesture is not torn across two
        // ticks.
        XSync(x, False);
        std::string seen;
        // The events travel over the editor's own connection and may arrive late. The loop polls
        // for up to 50 * 2 ms = 100 ms and stops at the first batch; if nothing comes, seen stays
        // empty and the comparison fails.
        for (int tries = 0; tries < 50 && seen.empty(); ++tries) {
            timer->on_timer(inst.plugin, h.timerIds.empty() ? 0 : h.timerIds[0]);
            host::OutputEvents out;
            inst.params->flush(inst.plugin, nullptr, &out.list);
            for (const auto& e : out.events) {
                char buf[48];
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    std::snprintf(buf, sizeof buf, "V%u=%g", e.param, e.value);
                else
                    std::snprintf(buf, sizeof buf, "%c%u", e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'B' : 'E',
                                  e.param);
                seen += (seen.empty() ? "" : " ") + std::string(buf);
            }
            if (seen.empty()) usleep(2000);
        }
        return seen;
    };

    struct Case {
        const char* what;
        int knob;
        int up;  // pixels moved up between press and release
        const char* want;
    };
    // One instance runs through all cases, so values carry over. Volume starts at 10, its end
    // stop, and the 60 pixel drag changes nothing, so no second value is sent. Bass moves 25 / 250
    // * 10 = 1, from 5 to 6.
    const Case cases[] = {
        {"a click on Volume without moving it", VOLUME_KNOB, 0, "B2 V2=10 E2"},
        {"a drag of Volume against its end stop", VOLUME_KNOB, 60, "B2 V2=10 E2"},
        {"a click on Output", OUTPUT_KNOB, 0, "B15 V15=0 E15"},
        {"a drag of Bass", BASS_KNOB, 25, "B3 V3=5 V3=6 E3"},
    };
    for (const Case& c : cases) {
        button(ButtonPress, c.knob, 0);
        if (c.up) button(MotionNotify, c.knob, c.up);
        button(ButtonRelease, c.knob, c.up);
        EXPECT_EQ(hostSees(), c.want) << c.what;
    }
    // Linked heads: one gesture per head, each with its value.
    host::InputEvents link;
    link.paramValue(P_LINK, 1);
    inst.params->flush(inst.plugin, &link.list, nullptr);
    // The click does not move the head, yet each of the four linked heads gets a full gesture with
    // its unchanged value.
    button(ButtonPress, HEAD2_KNOB, 0);
    button(ButtonRelease, HEAD2_KNOB, 0);
    char want[200];
    std::snprintf(want, sizeof want, "B20 V20=%g E20 B21 V21=%g E21 B22 V22=%g E22 B23 V23=%g E23", DRUM_UNIT_MS,
                  2 * DRUM_UNIT_MS, 3 * DRUM_UNIT_MS, 4 * DRUM_UNIT_MS);
    EXPECT_EQ(hostSees(), want) << "a click on a linked head";

    // The editor goes first: destroying the parent would destroy its child window too, while the
    // plug-in still uses it.
    gui->destroy(inst.plugin);
    XDestroyWindow(x, parent);
    XSync(x, False);
}

}  // namespace
