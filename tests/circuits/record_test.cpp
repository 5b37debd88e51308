/*
 * Builds the record-side netlist from component values and a setting, then checks its structure
 * directly, with no solver involved. Elements are found by node name rather than by number, except
 * in the first test, which pins the numbering itself. The structural tests use default or fixed
 * knobs. The later ones move the input and dry knobs and compare single resistors or whole
 * netlists, which shows that a setting reaches this circuit through resistor values alone.
 */
#include "circuits/record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/circuits/netlist_util.h"

namespace {

using korvel_test::node;
using korvel_test::resistor;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

korvel::Setting withKnobs(double input, double dry) {
    korvel::Setting s;
    s.input = input;
    s.dry = dry;
    return s;
}

TEST(BuildRec, NodesAreNumberedByFirstMention) {
    const korvel::Built b = korvel::buildRecordCircuit(korvel::Parts{}, korvel::Setting{});
    // Position k in this list is node k + 1. Ground, written "0" in the other tests, is neither
    // listed nor counted, so adding or reordering elements in the builder can shift these numbers.
    const std::vector<std::string> order = {"B1", "B2", "B3",  "in",  "g4", "p4",  "p1",  "dry",
                                            "n6", "iw", "g5a", "k5a", "pm", "g5b", "k5b", "r1",
                                            "x6", "y6", "k6",  "p6",  "q6", "tr",  "trl", "trs"};
    EXPECT_EQ(b.net.nodes, static_cast<int>(order.size()));
    for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(node(b.net, order[k]), int(k) + 1) << order[k];
}

TEST(BuildRec, InputsOutputsDevicesGroupsAndHead) {
    const korvel::Built b = korvel::buildRecordCircuit(korvel::Parts{}, korvel::Setting{});
    const dk::Net& n = b.net;
    ASSERT_EQ(n.srcs.size(), 5u);
    const std::string srcNode[] = {"B1", "B2", "B3", "in", "g5b"};
    // Source order differs from input order: "in" is the fourth source but reads input 0, the
    // three supplies read inputs 1 to 3, and "g5b" reads input 4.
    const int srcIn[] = {1, 2, 3, 0, 4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(n.srcs[k], (dk::Net::Source{node(n, srcNode[k]), 1.0, srcIn[k]})) << k;
    EXPECT_EQ(n.numInputs(), 5);
    EXPECT_EQ(n.outs, (std::vector<dk::Net::Out>{{node(n, "trs"), 0}, {node(n, "r1"), 0}, {node(n, "dry"), 0}}));
    ASSERT_EQ(n.ports.size(), 8u);
    ASSERT_EQ(b.devs.size(), 4u);
    const int kinds[] = {0, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.devs[k].kind, kinds[k]);
        // Each device owns two consecutive ports, grid first and plate second, so device k starts
        // at 2k and its plate is port 2k + 1. For the mixer triodes, devices 1 and 2, that gives
        // the plate ports 3 and 5 checked below.
        EXPECT_EQ(b.devs[k].port, 2 * k);
    }
    EXPECT_EQ(b.stage, (std::vector<int>{0, 1, 1, 2}));
    // Plate ports of the two mixer triodes share "pm".
    EXPECT_EQ(n.ports[3].a, node(n, "pm"));
    EXPECT_EQ(n.ports[5].a, node(n, "pm"));
    ASSERT_EQ(n.inductors.size(), 1u);
    EXPECT_EQ(n.numWindings(), 1);
    EXPECT_EQ(n.inductors[0].w[0], std::make_pair(node(n, "trl"), node(n, "trs")));
    EXPECT_EQ(n.inductors[0].l(0, 0), 0.1);
    EXPECT_EQ(n.transconductances.size(), 0u);
}

TEST(BuildRec, ResistorsInBuildOrder) {
    const korvel::Parts p;
    const korvel::Built b = korvel::buildRecordCircuit(p, withKnobs(1.0, 0.25));
    struct Row {
        const char *a, *b;
        double v;
    };
    // With dry at 0.25 the 1 megohm trimmer splits into 750k above the wiper and 250k below it;
    // the fixed 377k is a second resistor across the same two nodes. With input at 1 nothing is
    // left of the track between "n6" and "iw", so 1 ohm stands there instead of zero, and the
    // whole of rInPot lies below the wiper.
    const Row rows[] = {{"in", "0", p.rIn},        {"g4", "0", p.rG4},   {"B3", "p4", p.rP4}, {"p1", "dry", 750e3},
                        {"dry", "0", 250e3},       {"dry", "0", 377e3},  {"p1", "n6", p.rN6}, {"n6", "iw", 1.0},
                        {"iw", "0", p.rInPot},     {"g5a", "0", p.rG5a}, {"k5a", "0", p.rK5}, {"k5b", "0", p.rK5},
                        {"B2", "pm", p.rPm},       {"r1", "0", p.rR1},   {"r1", "x6", p.rX6}, {"x6", "y6", p.rY6},
                        {"y6", "0", p.rY6g},       {"B1", "p6", p.rP6},  {"k6", "0", p.rK6},  {"q6", "tr", p.rQ6},
                        {"tr", "trl", p.rRecHead}, {"trs", "0", 1.0}};
    ASSERT_EQ(b.net.rs.size(), std::size(rows));
    for (size_t k = 0; k < std::size(rows); ++k) {
        EXPECT_EQ(b.net.rs[k].a, node(b.net, rows[k].a)) << k;
        EXPECT_EQ(b.net.rs[k].b, node(b.net, rows[k].b)) << k;
        EXPECT_DOUBLE_EQ(b.net.rs[k].v, rows[k].v) << k;
    }
    // Capacitors: cIn, input triode's cgk/cgp, cP4, cN6, cG5a, two per mixer
    // triode, cPm, cX6, cY6, record amplifier's pair, cK6, cP6.
    EXPECT_EQ(b.net.cs.size(), 17u);
}

TEST(BuildRec, KnobsAtTheirEndsShortTheWiperToAnEnd) {
    const korvel::Parts p;
    // Input at 0: "iw" is 1 ohm from ground, the dry path is untouched.
    const korvel::Built in0 = korvel::buildRecordCircuit(p, withKnobs(0.0, 0.67));
    EXPECT_EQ(resistor(in0.net, "iw", "0"), 1.0);
    // Dry at 0.67 leaves 1 - 0.67 = 0.33 of the track between "p1" and the wiper.
    EXPECT_DOUBLE_EQ(resistor(in0.net, "p1", "dry"), p.rDryPot * 0.33);
    // Input at 0.5 follows the audio taper: 15 % of the track below the wiper.
    const korvel::Built inHalf = korvel::buildRecordCircuit(p, withKnobs(0.5, 0.67));
    EXPECT_NEAR(resistor(inHalf.net, "iw", "0"), 0.15 * p.rInPot, 1e-9);
    // Dry at 0 and 1.
    const korvel::Built d0 = korvel::buildRecordCircuit(p, withKnobs(0.25, 0.0));
    // Two resistors join "dry" to ground, so the lookup returns a list; the trimmer's lower leg is
    // built before the fixed 377k and comes first.
    EXPECT_EQ(korvel_test::resistors(d0.net, "dry", "0")[0], 1.0);
    const korvel::Built d1 = korvel::buildRecordCircuit(p, withKnobs(0.25, 1.0));
    EXPECT_EQ(resistor(d1.net, "p1", "dry"), 1.0);
}

TEST(BuildRec, OutOfRangeAndNonFiniteKnobs) {
    const korvel::Parts p;
    struct Row {
        double input, dry, sameInput, sameDry;
    };
    // Finite values are clamped to 0..1, however large or small: 1e300 becomes 1 and -1e-300
    // becomes 0. NaN and both infinities go to 0.5 instead, so inf does not count as fully up.
    const Row rows[] = {{-1, 2, 0, 1}, {nan, nan, 0.5, 0.5}, {inf, -inf, 0.5, 0.5}, {1e300, -1e-300, 1, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(korvel::buildRecordCircuit(p, withKnobs(r.input, r.dry)).net,
                  korvel::buildRecordCircuit(p, withKnobs(r.sameInput, r.sameDry)).net)
            << r.input << " " << r.dry;
}

TEST(BuildRec, OnlyResistorValuesDependOnTheSetting) {
    const korvel::Parts p;
    // Leaving the resistor values out of the comparison makes == cover all the rest of the
    // netlist, such as nodes, sources and capacitors.
    const dk::Net ref = korvel_test::withoutResistorValues(korvel::buildRecordCircuit(p, korvel::Setting{}).net);
    korvel::Setting other;
    other.input = 0.9;
    other.dry = 0.1;
    other.mode = 2;
    other.play = {1, 1, 1, 1};
    other.swell = 0;
    EXPECT_EQ(korvel_test::withoutResistorValues(korvel::buildRecordCircuit(p, other).net), ref);
    // Fields the record side does not read change nothing at all.
    korvel::Setting pbOnly;
    pbOnly.mode = 0;
    pbOnly.volume = 0;
    pbOnly.feedback = {1, 0, 1, 1};
    EXPECT_EQ(korvel::buildRecordCircuit(p, pbOnly).net, korvel::buildRecordCircuit(p, korvel::Setting{}).net);
}

}  // namespace
