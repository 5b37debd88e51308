/*
 * Checks the netlist that buildPlaybackCircuit makes from Parts and a Setting. The first tests pin
 * its inputs, outputs, devices and linearised triodes; the next ones work switches, buttons and
 * knobs and read single resistors by node name. The last two guard what an engine relies on when
 * it rebuilds: a setting changes resistor values alone, and triode figures found in advance give
 * the same circuit. The resistor lookup returns NaN for a missing or doubled resistor, which then
 * fails the comparison.
 */
#include "circuits/playback.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "circuits/triode.h"
#include "tests/circuits/netlist_util.h"

namespace {

using korvel_test::node;
using korvel_test::resistor;

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BuildPb, InputsOutputsDevicesAndInductors) {
    const korvel::Parts p;
    const korvel::Built b = korvel::buildPlaybackCircuit(p, korvel::Setting{});
    const dk::Net& n = b.net;
    ASSERT_EQ(n.srcs.size(), 6u);
    EXPECT_EQ(n.srcs[0], (dk::Net::Source{node(n, "dry"), 1.0, 0}));
    EXPECT_EQ(node(n, "dry"), 1);
    // Node names end in the head's digit, '0' to '3'. Head k feeds input k + 1, because input 0
    // belongs to the node "dry".
    for (int k = 0; k < 4; ++k) {
        const std::string c(1, char('0' + k));
        EXPECT_EQ(n.srcs[k + 1], (dk::Net::Source{node(n, "ha" + c), p.rPbHead, k + 1})) << k;
        EXPECT_EQ(n.inductors[k].w[0], std::make_pair(node(n, "ha" + c), node(n, "hb" + c))) << k;
        EXPECT_EQ(n.inductors[k].l(0, 0), p.lPbHead);
    }
    EXPECT_EQ(n.srcs[5], (dk::Net::Source{node(n, "B2p"), 1.0, 5}));
    EXPECT_EQ(n.numInputs(), 6);
    EXPECT_EQ(n.inductors.size(), 4u);
    EXPECT_EQ(n.outs, (std::vector<dk::Net::Out>{{node(n, "out"), 0}, {node(n, "g5b"), 0}}));
    EXPECT_EQ(n.ports, (std::vector<dk::Net::Port>{{node(n, "G"), node(n, "k3")}, {node(n, "p3"), node(n, "k3")}}));
    ASSERT_EQ(b.devs.size(), 1u);
    EXPECT_EQ(b.devs[0], (dk::Dev{0, 0, 2}));
    EXPECT_EQ(b.stage, (std::vector<int>{0}));
}

TEST(BuildPb, LinearisedPreampsAndOutputStage) {
    const korvel::Parts p;
    const korvel::Built b = korvel::buildPlaybackCircuit(p, korvel::Setting{});
    const dk::Net& n = b.net;
    double gmP, rpP, gmO, rpO;
    korvel::smallSignal(p.pbVa, p.pbIa, gmP, rpP);
    korvel::smallSignal(p.outVa, p.outIa, gmO, rpO);
    // Fixed figures for two of the results: the checks below compare against smallSignal itself
    // and would not notice if it went wrong.
    EXPECT_NEAR(gmP, 1.362e-3, 1e-6);
    EXPECT_NEAR(rpO, 82.2e3, 100);
    ASSERT_EQ(n.transconductances.size(), 5u);
    for (int k = 0; k < 4; ++k) {
        const std::string c(1, char('0' + k));
        // Inverting: plate current leaves the plate node.
        EXPECT_EQ(n.transconductances[k], (dk::Net::Transconductance{node(n, "pp" + c), 0, node(n, "pg" + c), 0, gmP}))
            << k;
        // Two resistors join this node to ground, rpP and then p.rPp, so the list form is needed;
        // resistor would return NaN here.
        EXPECT_EQ(korvel_test::resistors(n, "pp" + c, "0"), (std::vector<double>{rpP, p.rPp})) << k;
        EXPECT_EQ(resistor(n, "ts" + c, "0"), 5000.0);
        EXPECT_EQ(resistor(n, "h" + c, "sw" + c), 1.0);  // level preset fully up
        EXPECT_EQ(resistor(n, "sw" + c, "0"), p.rHeadPot);
    }
    // Cathode follower: the current enters the cathode node.
    EXPECT_EQ(n.transconductances[4],
              (dk::Net::Transconductance{0, node(n, "k4b"), node(n, "g4b"), node(n, "k4b"), gmO}));
    // The follower's plate is at signal ground, so its plate resistance runs from ground to the
    // cathode.
    EXPECT_EQ(resistor(n, "0", "k4b"), rpO);
}

TEST(BuildPb, ModeSwitchRouting) {
    const korvel::Parts p;
    struct Row {
        uint32_t mode;
        double gx, gw, fn;
    };
    const double on = p.rOn, off = p.rOff;
    // The columns are the contacts G-X, G-W and F-N. Mode 0 closes the first, mode 1 closes F-N as
    // well, mode 2 swaps G-X for G-W, and the unknown mode 7 acts as 1.
    const Row rows[] = {{0, on, off, off}, {1, on, off, on}, {2, off, on, on}, {7, on, off, on}};
    for (const Row& r : rows) {
        korvel::Setting s;
        s.mode = r.mode;
        const dk::Net n = korvel::buildPlaybackCircuit(p, s).net;
        EXPECT_EQ(resistor(n, "G", "X"), r.gx) << r.mode;
        EXPECT_EQ(resistor(n, "G", "W"), r.gw) << r.mode;
        EXPECT_EQ(resistor(n, "F", "N"), r.fn) << r.mode;
        // An open contact is still a resistor, of rOff ohms, so the netlist keeps the same parts
        // in every mode tested.
        EXPECT_EQ(resistor(n, "W", "0"), off);
        EXPECT_EQ(resistor(n, "F", "0"), off);
    }
}

TEST(BuildPb, HeadButtonsPressedWhenNonZero) {
    const korvel::Parts p;
    korvel::Setting s;
    // 255 and 2 stand beside 1, so a builder that tested for exactly 1 would fail.
    s.play = {1, 0, 255, 0};
    s.feedback = {0, 2, 0, 1};
    const dk::Net n = korvel::buildPlaybackCircuit(p, s).net;
    for (int k = 0; k < 4; ++k) {
        const std::string h = "h" + std::string(1, char('0' + k));
        EXPECT_EQ(resistor(n, h, "B"), s.play[k] ? p.rBtn : p.rOff) << k;
        EXPECT_EQ(resistor(n, h, "T"), s.feedback[k] ? p.rBtn : p.rOff) << k;
    }
}

TEST(BuildPb, KnobPositionsAndTapers) {
    const korvel::Parts p;
    struct Row {
        const char* what;
        double korvel::Setting::*knob;
        double x;
        const char *a, *b;
        double expected;
    };
    // Swell at NaN sits in the middle of 250k, giving 125k on each side; treble at 0.25 leaves
    // 0.75 * 1M = 750k between "tt" and the wiper; volume at 0.5 goes through the audio taper,
    // 0.15 * 500k = 75k. A side turned fully down keeps 1 ohm, also for bass at 3 and -3, which
    // are clamped.
    const Row rows[] = {
        {"swell up", &korvel::Setting::swell, 1, "lt", "lw", 1},
        {"swell down", &korvel::Setting::swell, 0, "lw", "lb", 1},
        {"swell NaN", &korvel::Setting::swell, nan, "lw", "lb", 125e3},
        {"bass up", &korvel::Setting::bass, 3, "b4", "bw", 1},
        {"bass down", &korvel::Setting::bass, -3, "bw", "b5", 1},
        {"treble quarter", &korvel::Setting::treble, 0.25, "tt", "tw", 750e3},
        {"volume off", &korvel::Setting::volume, 0, "vw", "0", 1},
        {"volume half", &korvel::Setting::volume, 0.5, "vw", "0", 0.15 * 5e5},
        {"volume NaN", &korvel::Setting::volume, nan, "vw", "0", 0.15 * 5e5},
        {"volume full", &korvel::Setting::volume, 1, "vo", "vw", 1},
    };
    for (const Row& r : rows) {
        korvel::Setting s;
        s.*r.knob = r.x;
        EXPECT_NEAR(resistor(korvel::buildPlaybackCircuit(p, s).net, r.a, r.b), r.expected, 1e-9) << r.what;
    }
    // The fixed preset ahead of the swell control.
    const dk::Net n = korvel::buildPlaybackCircuit(p, korvel::Setting{}).net;
    // The tap splits rLt into 0.65 above and 0.35 below, which add up to the whole.
    EXPECT_DOUBLE_EQ(resistor(n, "F", "lt"), 0.65 * p.rLt);
    EXPECT_DOUBLE_EQ(resistor(n, "lt", "0"), 0.35 * p.rLt);
}

TEST(BuildPb, OnlyResistorValuesDependOnTheSetting) {
    const korvel::Parts p;
    const dk::Net ref = korvel_test::withoutResistorValues(korvel::buildPlaybackCircuit(p, korvel::Setting{}).net);
    const korvel::Built defaults = korvel::buildPlaybackCircuit(p, korvel::Setting{});
    // Mode 9 is an unknown one. The other controls vary with the mode or sit at NaN or out of
    // range, so clamped and replaced values must leave the structure alone too.
    for (uint32_t mode : {0u, 1u, 2u, 9u}) {
        korvel::Setting s;
        s.mode = mode;
        s.play = {uint8_t(mode & 1), 1, 0, 1};
        s.feedback = {0, 0, 0, uint8_t(mode != 0)};
        s.swell = 0.1 * mode;
        s.volume = nan;
        s.bass = -1;
        s.treble = 2;
        const korvel::Built b = korvel::buildPlaybackCircuit(p, s);
        EXPECT_EQ(korvel_test::withoutResistorValues(b.net), ref) << mode;
        EXPECT_EQ(b.devs, defaults.devs);
        EXPECT_EQ(b.stage, defaults.stage);
    }
}

// An engine finds the linearised triodes' figures once and rebuilds with them per knob step:
// the rebuilt circuit must be the one built from scratch, and figures found for other operating
// points (or none yet) must never pass for these.
TEST(BuildPb, TriodeFiguresFoundBeforehandBuildTheSameCircuit) {
    struct Row {
        const char* what;
        double korvel::Parts::*field;
        double value;
    };
    // Each row after the first alters one operating-point field, and together they cover all four,
    // so a foundFor that skipped a field would be caught.
    const Row rows[] = {
        {"defaults", nullptr, 0},
        {"preamp plate voltage", &korvel::Parts::pbVa, 100},
        {"preamp plate current", &korvel::Parts::pbIa, 1e-3},
        {"output plate voltage", &korvel::Parts::outVa, 150},
        {"output plate current", &korvel::Parts::outIa, 5e-4},
        {"no operating point", &korvel::Parts::pbVa, 0},
    };
    korvel::Setting s;
    s.bass = 0.3;
    const korvel::Parts defaults;
    const korvel::LinearTriodes forDefaults = korvel::linearTriodes(defaults);
    for (const Row& r : rows) {
        korvel::Parts p;
        if (r.field) p.*r.field = r.value;
        const korvel::LinearTriodes t = korvel::linearTriodes(p);
        EXPECT_TRUE(t.foundFor(p)) << r.what;
        EXPECT_EQ(forDefaults.foundFor(p), r.field == nullptr) << r.what;
        EXPECT_EQ(korvel::buildPlaybackCircuit(p, t, s).net, korvel::buildPlaybackCircuit(p, s).net) << r.what;
    }
    korvel::Parts zero;
    // Even operating points of 0 must not match a LinearTriodes that nothing was computed for, or
    // its unset figures would be taken as found.
    zero.pbVa = zero.pbIa = zero.outVa = zero.outIa = 0;
    EXPECT_FALSE(korvel::LinearTriodes{}.foundFor(zero));
}

}  // namespace
