// The knob readout: while a knob is dragged or pointed at, the status line shows its
// parameter's name and value as the host's own texts give them.
#include <string>

#include "gui/hit_test.h"
#include "gui/layout.h"
#include "tests/common/german_locale.h"
#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::KNOB_SPOTS;

constexpr int BASS_KNOB = 3, LEVEL_KNOB = 5, OUTPUT_KNOB = 6, VARISPEED_KNOB = 8, HEAD1_KNOB = 10;

using Readout = Panel;

TEST_F(Readout, PointingAtAKnobShowsTheHostsTextForIt) {
    // A host in a German desktop: the readout keeps the decimal point, as the host's texts do.
    GermanLocale german;
    struct Case {
        int knob, param;
        double value;
        const char* shown;
    };
    for (const Case& c :
         {Case{OUTPUT_KNOB, 15, 3.5, "Output (dB): +3.5 dB"}, Case{VARISPEED_KNOB, 18, 1.25, "Varispeed (mod): 1.25x"},
          Case{LEVEL_KNOB, 14, 200, "Level (mV at 0 dBFS): 200 mV"},
          Case{HEAD1_KNOB, 20, DRUM_UNIT_MS, "Head 1 position (ms at 50 Hz): 74.4"},
          Case{BASS_KNOB, 3, 5, "Bass: 5.0"}}) {
        SCOPED_TRACE(c.shown);
        store(c.param, c.value);
        send(MotionNotify, px(KNOB_SPOTS[c.knob].x), px(KNOB_SPOTS[c.knob].y));
        tick();
        EXPECT_EQ(gui()->statusShown(), c.shown);
        EXPECT_EQ(gui()->statusShown(),
                  std::string(PARAM_TABLE[c.param].name) + ": " + instance->text(c.param, c.value));
        EXPECT_NE(gui()->lastRepaintKey.find(c.shown), std::string::npos) << "on the screen";
    }
    // Automation moves the value under the pointer: the readout follows.
    store(3, 7.2);
    tick();
    EXPECT_EQ(gui()->statusShown(), "Bass: 7.2");
    EXPECT_NE(gui()->lastRepaintKey.find("Bass: 7.2"), std::string::npos);
    // Off the controls, and out of the window: the status line again.
    for (int type : {MotionNotify, LeaveNotify}) {
        send(MotionNotify, px(KNOB_SPOTS[BASS_KNOB].x), px(KNOB_SPOTS[BASS_KNOB].y));
        tick();
        send(type, px(100), px(30));
        tick();
        EXPECT_EQ(gui()->hover, korvelgui::HIT_NONE);
        EXPECT_EQ(gui()->statusShown(), editor().status.line) << type;
    }
}

TEST_F(Readout, ADragShowsTheValueAsItMovesEvenOutsideTheWindow) {
    store(15, 0);
    pressKnob(OUTPUT_KNOB);
    moveBy(OUTPUT_KNOB, 25);  // a tenth of the travel: 0 dB to +4.8, on the 0.5 dB step
    tick();
    EXPECT_EQ(gui()->statusShown(), "Output (dB): +5.0 dB");
    send(LeaveNotify, px(100), px(-20));
    moveBy(OUTPUT_KNOB, -50);
    tick();
    EXPECT_EQ(gui()->statusShown(), "Output (dB): -9.5 dB") << "the drag goes on after the pointer left";
    releaseAt(OUTPUT_KNOB);
    tick();
    EXPECT_EQ(gui()->statusShown(), editor().status.line);
}

}  // namespace
