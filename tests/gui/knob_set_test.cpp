// Linked heads: the four head positions move as one set, keep their ratios, stay within
// 20 to 770 ms, snap back onto the factory spacing, and reach the host as gestures.
#include <cmath>

#include "instance/setting_map.h"
#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::KNOB_SPOTS;

constexpr int HEAD1_KNOB = 10, HEAD2_KNOB = 11, HEAD4_KNOB = 13;

double factory(int i) { return (i + 1) * DRUM_UNIT_MS; }

class LinkedHeads : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        store(24, 1);
    }
    void heads(double h1, double h2, double h3, double h4) {
        store(20, h1);
        store(21, h2);
        store(22, h3);
        store(23, h4);
    }
};

TEST_F(LinkedHeads, DraggedTogetherTheyScaleAndSnapOntoTheFactorySpacing) {
    resize(3500);  // one pixel is 0.0033 of the travel: head 4 from 297.59 to 300 ms
    pressKnob(HEAD4_KNOB);
    const int x = px(KNOB_SPOTS[HEAD4_KNOB].x), y = px(KNOB_SPOTS[HEAD4_KNOB].y);
    send(MotionNotify, x, y - 1, 1);
    tick();
    const double scale = 300 / factory(3);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(value(20 + i), factory(i) * scale) << i;
    // Back where it started: 297.5 ms puts every head within 0.3 ms of the factory
    // position, so all four land on it exactly.
    send(MotionNotify, x, y, 1);
    tick();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value(20 + i), factory(i)) << i;
    releaseAt(HEAD4_KNOB);
    tick();
    EXPECT_EQ(gui()->dragKnob, -1);

    // The wheel scales from the current set.
    wheel(KNOB_SPOTS[HEAD1_KNOB].x, KNOB_SPOTS[HEAD1_KNOB].y, true);
    tick();
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(value(20 + i), factory(i) * 89.5 / factory(0)) << i;
}

TEST_F(LinkedHeads, NoHeadGoesPastSevenHundredSeventyOrBelowTwentyMilliseconds) {
    heads(192.5, 385, 577.5, 770);
    flushed();
    for (int k = HEAD1_KNOB; k <= HEAD4_KNOB; ++k) {
        pressKnob(k);
        moveBy(k, 100);
        releaseAt(k);
        wheel(KNOB_SPOTS[k].x, KNOB_SPOTS[k].y, true);
    }
    tick();
    EXPECT_EQ(value(20), 192.5);
    EXPECT_EQ(value(21), 385.0);
    EXPECT_EQ(value(22), 577.5);
    EXPECT_EQ(value(23), 770.0);
    const std::string still = "B20 V20=192.5 E20 B21 V21=385 E21 B22 V22=577.5 E22 B23 V23=770 E23";
    EXPECT_EQ(flushed(), still + " " + still + " " + still + " " + still)
        << "the bound holds the scale at 1: each gesture carries the values as they were, nothing else";

    // Downwards the set shrinks until its first head reaches 20 ms, ratios kept.
    pressKnob(HEAD2_KNOB);
    moveBy(HEAD2_KNOB, -400);
    releaseAt(HEAD2_KNOB);
    tick();
    EXPECT_NEAR(value(20), 20, 1e-12);
    EXPECT_NEAR(value(21), 40, 1e-12);
    EXPECT_NEAR(value(22), 60, 1e-12);
    EXPECT_NEAR(value(23), 80, 1e-12);
    for (int p = 20; p < 24; ++p) EXPECT_GE(value(p), 20.0) << p;
}

TEST_F(LinkedHeads, ADragScalesTheSetItStartedFrom) {
    heads(50, 60, 400, 700);
    pressKnob(HEAD2_KNOB);
    moveBy(HEAD2_KNOB, 100);
    releaseAt(HEAD2_KNOB);
    tick();
    EXPECT_DOUBLE_EQ(value(23), 770) << "held by the upper bound";
    // The host moves the heads; the next drag starts from there, whatever the last one saw.
    heads(30, 90, 120, 150);
    pressKnob(HEAD2_KNOB);
    for (int units = 5; units <= 60; units += 5) moveBy(HEAD2_KNOB, units);
    for (int units = 60; units >= 0; units -= 7) moveBy(HEAD2_KNOB, units);
    moveBy(HEAD2_KNOB, 0);
    releaseAt(HEAD2_KNOB);
    tick();
    EXPECT_DOUBLE_EQ(value(20), 30);
    EXPECT_DOUBLE_EQ(value(21), 90);
    EXPECT_DOUBLE_EQ(value(22), 120);
    EXPECT_DOUBLE_EQ(value(23), 150);
}

TEST_F(LinkedHeads, TheHostSeesShortGesturesForHeadsOneToThreeAndOneOpenForHeadFour) {
    for (int knob : {HEAD4_KNOB, HEAD2_KNOB}) {
        SCOPED_TRACE("knob " + std::to_string(knob));
        pressKnob(knob);
        tick();
        // Only one editor gesture is open at a time: each begin ends the one before.
        EXPECT_EQ(processed(false), "B20 V20 E20 B21 V21 E21 B22 V22 E22 B23 V23");
        moveBy(knob, 25);
        tick();
        EXPECT_EQ(flushed(false), "B20 V20 E20 B21 V21 E21 B22 V22 E22 V23");
        moveBy(knob, 50);
        releaseAt(knob);
        tick();
        EXPECT_EQ(flushed(false), "B20 V20 E20 B21 V21 E21 B22 V22 E22 V23 E23");
        EXPECT_EQ(pl().editorEvents.openGesture(), -1);
    }
    // With the link off a head knob is a knob like any other.
    store(24, 0);
    pressKnob(HEAD2_KNOB);
    moveBy(HEAD2_KNOB, 25);
    releaseAt(HEAD2_KNOB);
    tick();
    EXPECT_EQ(flushed(false), "B21 V21 V21 E21");
}

TEST_F(LinkedHeads, EveryKnobSetterStaysInsideItsRange) {
    struct Case {
        int knob, param;
        double lo, hi;
    };
    store(24, 0);
    for (const Case& c : {Case{0, 0, 0, 10}, Case{5, 14, 20, 2000}, Case{6, 15, -24, 24}, Case{8, 18, 0.25, 2},
                          Case{12, 22, 20, 770}}) {
        for (double pos : {-1e300, -0.5, 0.0, 1.0, 1.5, 1e300, HUGE_VAL, -HUGE_VAL}) {
            gui()->setKnob(c.knob, pos);
            EXPECT_EQ(value(c.param), pos >= 1.0 ? c.hi : c.lo) << c.param << " at " << pos;
        }
    }
}

}  // namespace
