/*
 * Builds small netlists by hand and checks the bookkeeping: how names become node numbers, what
 * each element call stores, and that a copied net shares nothing with its source.
 */
#include "dk/net.h"

#include <gtest/gtest.h>

namespace {

TEST(NetNodes, GroundIsOnlyTheSingleZero) {
    dk::Net net;
    EXPECT_EQ(net.n("0"), 0);
    EXPECT_EQ(net.nodes, 0);
    EXPECT_TRUE(net.names.empty());
    // Only the exact text "0" is ground; "00" is an ordinary name, takes number 1 and keeps it
    // when looked up again.
    EXPECT_EQ(net.n("00"), 1);
    EXPECT_EQ(net.n("a"), 2);
    EXPECT_EQ(net.n("00"), 1);
    EXPECT_EQ(net.nodes, 2);
    EXPECT_EQ(net.names.size(), 2u);
}

TEST(NetNodes, FirstNameOfAnElementIsNumberedFirst) {
    dk::Net net;
    net.r("x", "y", 100);
    net.c("y", "z", 1e-6);
    net.l("v", "z", 0.25);
    net.out("w", "x");
    EXPECT_EQ(net.rs[0], (dk::Net::TwoTerminal{1, 2, 100}));
    EXPECT_EQ(net.cs[0], (dk::Net::TwoTerminal{2, 3, 1e-6}));
    ASSERT_EQ(net.inductors.size(), 1u);
    // x, y and z already hold 1 to 3, so v becomes 4 and is paired with the existing 3.
    EXPECT_EQ(net.inductors[0].w, (std::vector<std::pair<int, int>>{{4, 3}}));
    EXPECT_EQ(net.inductors[0].l.data, std::vector<double>{0.25});
    EXPECT_EQ(net.outs[0], (dk::Net::Out{5, 1}));
}

TEST(NetElements, ResistanceFloorAndUnchangedCapacitance) {
    struct Case {
        double ohms;
        double stored;
    };
    const Case cases[] = {{0, 0.001}, {-5, 0.001}, {0.0005, 0.001}, {0.001, 0.001}, {47000, 47000}};
    for (const Case& c : cases) {
        dk::Net net;
        net.r("a", "0", c.ohms);
        EXPECT_EQ(net.rs[0].v, c.stored) << c.ohms;
    }
    dk::Net net;
    // A zero capacitor with both ends on ground is still stored, neither dropped nor raised to a
    // floor.
    net.c("0", "0", 0.0);
    EXPECT_EQ(net.cs[0], (dk::Net::TwoTerminal{0, 0, 0.0}));
}

TEST(NetValue, CopyIsDeepAndEqual) {
    dk::Net a;
    a.r("in", "g", 1e3);
    a.c("g", "0", 1e-9);
    a.l("g", "h", 0.1);
    // This lone source reads input 2, so numInputs must be 3, counting the unused inputs 0 and 1.
    a.srcs.push_back({a.n("in"), 600, 2});
    a.ports.push_back({a.n("g"), 0});
    a.transconductances.push_back({1, 0, 2, 0, 1e-3});

    dk::Net b = a;
    EXPECT_EQ(a, b);
    b.inductors[0].l(0, 0) = 0.2;
    b.n("new");
    EXPECT_EQ(a.inductors[0].l(0, 0), 0.1);
    EXPECT_EQ(a.nodes, 3);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.numInputs(), 3);
    EXPECT_EQ(a.numWindings(), 1);
}

}  // namespace
