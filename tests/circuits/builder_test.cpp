/*
 * Checks the small helpers that netlists are built from: pot, the two knob mappings, triode and
 * closeGroup. The tests call a helper and compare the resulting numbers, with netlist entries
 * expected in the order they were added.
 */
#include "circuits/builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/circuits/netlist_util.h"

namespace {

using korvel_test::resistor;

TEST(Pot, EndPositionsLeaveOneOhmOnTheShortSide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double x, aw, wb;
    };
    // Over 1000 ohms, x = 0.25 gives 1000 * 0.75 = 750 from a to the wiper and 250 from there to
    // b. At 0.9995 the first side would be 0.5 and is raised to 1, while the second keeps 999.5.
    // Finite x outside 0 to 1 is clamped; NaN and infinities land in the middle.
    const Row rows[] = {{0, 1000, 1},    {1, 1, 1000},    {0.25, 750, 250}, {-3, 1000, 1},     {7, 1, 1000},
                        {nan, 500, 500}, {inf, 500, 500}, {-inf, 500, 500}, {0.9995, 1, 999.5}};
    for (const Row& r : rows) {
        dk::Net net;
        korvel::pot(net, "a", "w", "b", 1000, r.x);
        ASSERT_EQ(net.rs.size(), 2u);
        EXPECT_EQ(net.rs[0].a, 1);  // a, then w, then b
        EXPECT_EQ(net.rs[0].b, 2);
        EXPECT_EQ(net.rs[1].b, 3);
        EXPECT_DOUBLE_EQ(net.rs[0].v, r.aw) << r.x;
        EXPECT_DOUBLE_EQ(net.rs[1].v, r.wb) << r.x;
    }
}

TEST(AudioTaper, EndsAndMidpoint) {
    EXPECT_EQ(korvel::audioTaper(0), 0.0);
    EXPECT_NEAR(korvel::audioTaper(1), 1.0, 1e-15);
    // This fits (b^x - 1) / (b - 1) with b = 289/9: (14/3) / (280/9) = 0.15.
    EXPECT_NEAR(korvel::audioTaper(0.5), 0.15, 1e-15);  // sqrt(289/9) = 17/3
}

TEST(KnobPos, ClampsAndReplacesNonFinite) {
    EXPECT_EQ(korvel::knobPos(-0.1), 0.0);
    EXPECT_EQ(korvel::knobPos(1.1), 1.0);
    EXPECT_EQ(korvel::knobPos(0.3), 0.3);
    EXPECT_EQ(korvel::knobPos(std::numeric_limits<double>::quiet_NaN()), 0.5);
    EXPECT_EQ(korvel::knobPos(-std::numeric_limits<double>::infinity()), 0.5);
}

TEST(Helpers, TriodeAddsTwoPortsOneDeviceAndItsCapacitances) {
    korvel::Built b;
    korvel::Parts parts;
    korvel::Helpers h{b.net, b.devs, b, parts};
    // Occupies node 1, so the triode's own nodes start at 2 and an assumed fixed numbering would
    // show.
    b.net.n("x");
    h.triode(1, "g", "p", "0");  // new grid and plate, cathode at ground
    h.triode(0, "g", "p2", "k");
    EXPECT_EQ(b.net.nodes, 5);
    EXPECT_EQ(korvel_test::node(b.net, "g"), 2);
    EXPECT_EQ(korvel_test::node(b.net, "p"), 3);
    EXPECT_EQ(korvel_test::node(b.net, "k"), 4);  // cathode resolved before plate
    EXPECT_EQ(korvel_test::node(b.net, "p2"), 5);
    ASSERT_EQ(b.net.ports.size(), 4u);
    EXPECT_EQ(b.net.ports[0], (dk::Net::Port{2, 0}));
    EXPECT_EQ(b.net.ports[1], (dk::Net::Port{3, 0}));
    EXPECT_EQ(b.net.ports[2], (dk::Net::Port{2, 4}));
    EXPECT_EQ(b.net.ports[3], (dk::Net::Port{5, 4}));
    ASSERT_EQ(b.devs.size(), 2u);
    // The middle figure is the device's first port: 0, then 2 after the two ports of the first
    // triode.
    EXPECT_EQ(b.devs[0], (dk::Dev{1, 0, 2}));
    EXPECT_EQ(b.devs[1], (dk::Dev{0, 2, 2}));
    ASSERT_EQ(b.net.cs.size(), 4u);
    EXPECT_EQ(b.net.cs[0], (dk::Net::TwoTerminal{2, 0, parts.cgk}));
    EXPECT_EQ(b.net.cs[1], (dk::Net::TwoTerminal{2, 3, parts.cgp}));
    EXPECT_EQ(b.net.cs[3], (dk::Net::TwoTerminal{2, 5, parts.cgp}));
    EXPECT_TRUE(b.stage.empty());  // groups are the builder's business
}

TEST(CloseGroup, NumbersOnlyTheNewDevicesAndSkipsEmptyGroups) {
    korvel::Built b;
    int group = 0;
    b.devs.resize(1);
    korvel::closeGroup(b, group);
    korvel::closeGroup(b, group);  // no device added: nothing appended
    b.devs.resize(3);
    korvel::closeGroup(b, group);
    // The empty call still advanced the group, so the two later devices get 2, not 1.
    EXPECT_EQ(b.stage, (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(group, 3);
}

}  // namespace
