#include "dk/compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "dk/runner.h"
#include "tests/common/alloc_count.h"
#include "tests/dk/test_devices.h"

namespace {

constexpr double fs = 48000.0;

// A circuit that exercises every kind of record: resistors (one below 10 ohm), capacitors,
// a coupled pair, a transconductance (so G is not symmetric), two inputs, ports and outputs.
dk::Net base() {
    dk::Net n;
    n.srcs.push_back({n.n("in"), 600.0, 0});
    n.r("in", "a", 1e3);   // 0
    n.r("a", "0", 2.2e3);  // 1
    n.r("a", "b", 4.7e3);  // 2
    n.r("b", "0", 1e4);    // 3
    n.c("b", "c", 1e-7);
    n.r("c", "0", 3.3e3);  // 4
    n.r("c", "d", 1e3);    // 5
    n.c("d", "0", 2.2e-8);
    n.r("d", "e", 5.0);    // 6: below the rank-one guard
    n.r("e", "f", 6.8e3);  // 7
    n.r("f", "0", 1.5e3);  // 8
    n.r("f", "g", 2.7e4);  // 9
    n.r("g", "0", 1e5);    // 10
    n.r("g", "a", 4.7e5);  // 11
    n.r("b", "f", 8.2e4);  // 12
    n.r("c", "g", 3.9e4);  // 13
    n.r("e", "0", 1e6);    // 14
    dk::Net::CoupledInductors t;
    t.w = {{n.n("e"), 0}, {n.n("g"), n.n("h")}};
    t.l = dk::Mat(2, 2);
    t.l.data = {0.1, 0.05, 0.05, 0.2};
    n.inductors.push_back(t);
    n.r("h", "0", 2e3);  // 15
    n.transconductances.push_back({n.n("d"), 0, n.n("a"), 0, 1e-4});
    n.srcs.push_back({n.n("f"), 1e3, 1});
    n.ports.push_back({n.n("a"), 0});
    n.ports.push_back({n.n("b"), n.n("c")});
    n.out("c", "0");
    n.out("d", "e");
    return n;
}

double maxAbs(const dk::Mat& m) {
    double s = 0.0;
    for (double v : m.data) s = std::max(s, std::fabs(v));
    return s;
}

void expectSame(const dk::Sys& a, const dk::Sys& b, double rel) {
    ASSERT_TRUE(a.ready);
    ASSERT_TRUE(b.ready);
    const std::pair<const dk::Mat*, const dk::Mat*> ms[] = {{&a.Zxx, &b.Zxx}, {&a.Zxu, &b.Zxu}, {&a.Zxi, &b.Zxi},
                                                            {&a.Zpx, &b.Zpx}, {&a.Zpu, &b.Zpu}, {&a.Zpp, &b.Zpp},
                                                            {&a.Zox, &b.Zox}, {&a.Zou, &b.Zou}, {&a.Zop, &b.Zop}};
    int k = 0;
    for (const auto& [x, y] : ms) {
        ASSERT_EQ(x->rows, y->rows) << k;
        ASSERT_EQ(x->cols, y->cols) << k;
        const double tol = rel * (1.0 + maxAbs(*y));
        for (std::size_t i = 0; i < x->data.size(); ++i) EXPECT_NEAR(x->data[i], y->data[i], tol) << "matrix " << k;
        ++k;
    }
    EXPECT_EQ(a.gC, b.gC);
    EXPECT_EQ(a.gL, b.gL);
}

dk::Sys fullCompile(const dk::Net& n, double rate) {
    dk::Compiler c;
    return c.compile(n, rate);
}

// A circuit that follows a knob on the audio thread compiles into a spare system of the same
// shape: by either path (rank-one updates, or a full inversion when a value is small or the
// updates run out), the result is what a fresh compile gives, and nothing is allocated, the
// runner's swap included.
TEST(Compile, IntoASystemOfTheSameShapeAllocatesNothing) {
    dk::Net n = base();
    dk::Compiler c;
    dk::Runner runner;
    runner.devs = {dk::Dev{0, 0, 2, {}}};
    runner.fn = dktest::triDev;
    runner.set(c.compile(n, fs));
    dk::Sys spare = runner.sys;
    spare.reserveFull();
    struct Step {
        int resistor;
        double ohms;
    } steps[] = {{2, 5e3}, {9, 3e4}, {6, 7.0}, {14, 1.0}, {14, 2e6}, {3, 1.2e4}};
    for (int round = 0; round < 3; ++round) {  // past the compiler's limit of rank-one updates
        for (const Step& st : steps) {
            n.rs[std::size_t(st.resistor)].v = st.ohms * (1 + 0.01 * round);
            const long before = korvel::test::allocations() + korvel::test::releases();
            c.compileInto(n, fs, spare);
            runner.swapSystem(spare);
            EXPECT_EQ(korvel::test::allocations() + korvel::test::releases(), before) << st.resistor;
            expectSame(runner.sys, fullCompile(n, fs), 1e-9);
        }
    }
    EXPECT_GT(c.rankOneCompiles, 0u);
    EXPECT_GT(c.fullCompiles, 2u);
}

TEST(Compile, SmallCircuitsMatchClosedForms) {
    const double T = 1.0 / fs;
    {  // divider: 1 k source resistance into 1 k to ground
        dk::Net n;
        n.srcs.push_back({n.n("a"), 1e3, 0});
        n.r("a", "0", 1e3);
        n.out("a", "0");
        n.ports.push_back({n.n("a"), 0});
        const dk::Sys s = fullCompile(n, fs);
        EXPECT_DOUBLE_EQ(s.Zou(0, 0), 0.5);
        EXPECT_DOUBLE_EQ(s.Zpp(0, 0), -500.0);  // current drawn out of the node
        EXPECT_DOUBLE_EQ(s.Zop(0, 0), -500.0);
    }
    {  // RC: the capacitor branch sees R in parallel with its companion conductance 2C/T
        const double R = 1e3, C = 1e-6, gC = 2.0 * C / T;
        dk::Net n;
        n.srcs.push_back({n.n("a"), R, 0});
        n.c("a", "0", C);
        const dk::Sys s = fullCompile(n, fs);
        EXPECT_DOUBLE_EQ(s.gC[0], gC);
        EXPECT_NEAR(s.Zxx(0, 0), -1.0 / (1.0 / R + gC), 1e-15);
        EXPECT_NEAR(s.Zxu(0, 0), (1.0 / R) / (1.0 / R + gC), 1e-15);
    }
    {  // lone inductor: companion matrix (T/2) / L, state starts after the capacitors
        dk::Net n;
        n.c("a", "0", 1e-9);
        n.l("a", "b", 0.5);
        n.r("b", "0", 100.0);
        const dk::Sys s = fullCompile(n, fs);
        ASSERT_EQ(s.gL.size(), 1u);
        EXPECT_DOUBLE_EQ(s.gL[0](0, 0), T / 2.0 / 0.5);
        EXPECT_EQ(s.inductorFirstState, (std::vector<int>{1}));
        EXPECT_EQ(s.nState, 2);
        EXPECT_EQ(s.nCap, 1);
    }
}

TEST(Compile, CountsAndDegenerateNetlists) {
    {  // the highest input index sets the number of inputs
        dk::Net n;
        n.srcs.push_back({n.n("a"), 1e3, 2});
        const dk::Sys s = fullCompile(n, fs);
        EXPECT_EQ(s.nIn, 3);
        EXPECT_EQ(s.Zou.cols, 3);
    }
    {  // nothing at all
        const dk::Sys s = fullCompile(dk::Net(), fs);
        EXPECT_TRUE(s.ready);
        EXPECT_EQ(s.nNodes + s.nState + s.nPort + s.nIn + s.nOut, 0);
        EXPECT_EQ(s.branch.rows(), 0);
        EXPECT_EQ(s.outp.rows(), 0);
    }
    {  // resistors only, no outputs: zero-row forms write nothing
        dk::Net n;
        n.r("a", "0", 1e3);
        const dk::Sys s = fullCompile(n, fs);
        EXPECT_TRUE(s.ready);
        double y = 7.0;
        s.outp.apply(nullptr, &y);
        EXPECT_EQ(y, 7.0);
    }
    {  // a node on a capacitor only, and a node on nothing but a probe
        dk::Net n;
        n.c("a", "0", 1e-6);
        n.out("b", "0");
        dk::Sys s;
        dk::CompileWork work;
        dk::compileHead(n, fs, s, work);
        EXPECT_DOUBLE_EQ(work.G(0, 0), 2e-6 * fs);
        EXPECT_EQ(work.G(1, 1), 1e-12);
        EXPECT_TRUE(fullCompile(n, fs).ready);
    }
}

TEST(Compile, SingularOrMalformedNetlistIsReportedNotFatal) {
    dk::Net sing = dktest::singularNet();

    dk::Net bad;
    bad.r("a", "0", 1.0);
    bad.ports.push_back({1, 5});  // node 5 does not exist

    for (const dk::Net* n : {&sing, &bad}) {
        dk::Compiler c;
        const dk::Sys s = c.compile(*n, fs);
        EXPECT_FALSE(s.ready);
        EXPECT_FALSE(c.valid);
        EXPECT_TRUE(s.Zpp.data.empty());
        EXPECT_EQ(s.outp.rows(), 0);
        // the next good netlist takes the full path
        const dk::Sys ok = c.compile(base(), fs);
        EXPECT_TRUE(ok.ready);
        EXPECT_EQ(c.fullCompiles, 1u);
        EXPECT_EQ(c.rankOneCompiles, 0u);
    }
    dk::Sys s;
    dk::CompileWork work;
    dk::compileHead(sing, fs, s, work);
    EXPECT_EQ(s.nOut, 1);  // sizes are there even when the inverse is not
}

// Whatever the numbers, compiling reports through ready, never by throwing; running what came
// out either answers silence and counts a failure or lets a NaN input reach the outputs.
TEST(Compile, NonFiniteValuesAndRatesDoNotThrow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        std::function<void(dk::Net&)> mut;
        double rate;
    };
    const Row rows[] = {
        {"rate 0", [](dk::Net&) {}, 0.0},
        {"negative rate", [](dk::Net&) {}, -48000.0},
        {"NaN rate", [](dk::Net&) {}, nan},
        {"infinite rate", [](dk::Net&) {}, inf},
        {"NaN capacitor", [nan](dk::Net& n) { n.cs[0].v = nan; }, fs},
        {"infinite resistor", [inf](dk::Net& n) { n.rs[3].v = inf; }, fs},
        {"singular inductance",
         [](dk::Net& n) {
             n.inductors[0].l.data = {0.1, 0.1, 0.1, 0.1};
         },
         fs},
        {"zero source resistance", [](dk::Net& n) { n.srcs[0].r = 0.0; }, fs},
        {"NaN transconductance", [nan](dk::Net& n) { n.transconductances[0].g = nan; }, fs},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dk::Net n = base();
        r.mut(n);
        dk::Compiler c;
        dk::Sys s;
        EXPECT_NO_THROW(s = c.compile(n, r.rate));
        EXPECT_NO_THROW(s = c.compile(n, r.rate));
        dk::Runner run;
        run.set(s);
        double u[2] = {1.0, nan}, y[2] = {7.0, 7.0};
        for (int k = 0; k < 4; ++k) run.step(u, y);
        if (s.ready) {
            EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[1]));
            EXPECT_EQ(run.state.fails, 0u);  // no devices: nothing to fail
        } else {
            EXPECT_EQ(y[0], 0.0);
            EXPECT_EQ(y[1], 0.0);
            EXPECT_EQ(run.state.fails, 4u);
        }
    }
}

// Each row changes the base netlist once after a full compile and says which path must follow;
// whichever path is taken, the result must equal a fresh full compile to rounding.
TEST(CompileRankOne, PathChoiceAndEqualityWithFullCompile) {
    using Mut = std::function<void(dk::Net&, double&)>;
    struct Row {
        const char* what;
        Mut mut;
        bool rankOne;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"unchanged", [](dk::Net&, double&) {}, true},
        {"1k to 2k", [](dk::Net& n, double&) { n.rs[0].v = 2e3; }, true},
        {"open switch", [](dk::Net& n, double&) { n.rs[14].v = 1e11; }, true},
        {"12 resistors",
         [](dk::Net& n, double&) {
             for (int k : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) n.rs[k].v *= 1.5;
         },
         true},
        {"13 resistors",
         [](dk::Net& n, double&) {
             for (int k : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}) n.rs[k].v *= 1.5;
         },
         false},
        {"1k to 5 ohm", [](dk::Net& n, double&) { n.rs[0].v = 5.0; }, false},
        {"5 ohm to 1k", [](dk::Net& n, double&) { n.rs[6].v = 1e3; }, false},
        {"capacitor value", [](dk::Net& n, double&) { n.cs[0].v = 2e-7; }, false},
        {"sample rate", [](dk::Net&, double& f) { f = 96000.0; }, false},
        {"added output", [](dk::Net& n, double&) { n.out("a", "0"); }, false},
        {"resistor moved", [](dk::Net& n, double&) { n.rs[3].a = n.n("c"); }, false},
        {"source resistance", [](dk::Net& n, double&) { n.srcs[0].r = 601.0; }, false},
        {"inductance", [](dk::Net& n, double&) { n.inductors[0].l(0, 1) = 0.04; }, false},
        {"NaN resistor", [nan](dk::Net& n, double&) { n.rs[2].v = nan; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dk::Compiler c;
        const dk::Net n0 = base();
        ASSERT_TRUE(c.compile(n0, fs).ready);
        const dk::Mat inv0 = c.inv;
        dk::Net n1 = n0;
        double f1 = fs;
        r.mut(n1, f1);
        const dk::Sys s = c.compile(n1, f1);
        EXPECT_EQ(c.rankOneCompiles, r.rankOne ? 1u : 0u);
        if (r.rankOne) {
            EXPECT_EQ(c.updates, 1);
            EXPECT_EQ(c.net, n1);  // the cache follows the new values
        } else if (s.ready) {
            EXPECT_EQ(c.fullCompiles, 2u);
            EXPECT_EQ(c.updates, 0);
        }
        if (std::string(r.what) == "unchanged") {
            EXPECT_EQ(c.inv, inv0);
        }
        const dk::Sys ref = fullCompile(n1, f1);
        EXPECT_EQ(s.ready, ref.ready);
        if (ref.ready) expectSame(s, ref, 1e-9);
    }
}

TEST(CompileRankOne, SixteenUpdatesThenFullInversion) {
    dk::Compiler c;
    dk::Net n = base();
    ASSERT_TRUE(c.compile(n, fs).ready);
    for (int k = 1; k <= 16; ++k) {
        n.rs[k % 6].v *= 1.1;
        n.rs[9].v = 1e3 + 100.0 * k;
        const dk::Sys s = c.compile(n, fs);
        EXPECT_EQ(c.updates, k);
        EXPECT_EQ(c.rankOneCompiles, std::uint64_t(k));
        if (k == 16) expectSame(s, fullCompile(n, fs), 1e-9);  // rounding does not build up
    }
    n.rs[0].v = 3.3e3;
    c.compile(n, fs);
    EXPECT_EQ(c.fullCompiles, 2u);
    EXPECT_EQ(c.updates, 0);
    n.rs[0].v = 3.9e3;
    c.compile(n, fs);
    EXPECT_EQ(c.rankOneCompiles, 17u);
}

TEST(CompileRankOne, GroundedResistorAndCustomLimits) {
    dk::Net n = base();
    n.r("0", "0", 1e3);
    dk::Compiler c;
    c.compile(n, fs);
    const dk::Mat inv0 = c.inv;
    n.rs.back().v = 2e3;  // both ends at ground: nothing to update
    c.compile(n, fs);
    EXPECT_EQ(c.rankOneCompiles, 1u);
    EXPECT_EQ(c.inv, inv0);

    c.maxUpdates = 0;  // rank-one path disabled
    n.rs[0].v = 1.2e3;
    c.compile(n, fs);
    EXPECT_EQ(c.fullCompiles, 2u);
}

TEST(SameTopo, ComparesEverythingButResistorValues) {
    const dk::Net a = base();
    struct Row {
        const char* what;
        std::function<void(dk::Net&)> mut;
        bool same;
    };
    const Row rows[] = {
        {"identical", [](dk::Net&) {}, true},
        {"resistor value", [](dk::Net& n) { n.rs[4].v = 1.0; }, true},
        {"node names", [](dk::Net& n) { n.names.clear(); }, true},
        {"extra node", [](dk::Net& n) { n.n("zz"); }, false},
        {"extra resistor", [](dk::Net& n) { n.r("a", "b", 1.0); }, false},
        {"capacitor nodes", [](dk::Net& n) { n.cs[0].b = 0; }, false},
        {"source input", [](dk::Net& n) { n.srcs[1].in = 0; }, false},
        {"port nodes", [](dk::Net& n) { n.ports[1].b = 0; }, false},
        {"output nodes", [](dk::Net& n) { n.outs[0].a = 2; }, false},
        {"transconductance", [](dk::Net& n) { n.transconductances[0].g = 2e-4; }, false},
        {"winding", [](dk::Net& n) { n.inductors[0].w[1].second = 0; }, false},
        {"NaN capacitor", [](dk::Net& n) { n.cs[1].v = std::nan(""); }, false},
    };
    for (const Row& r : rows) {
        dk::Net b = a;
        r.mut(b);
        EXPECT_EQ(dk::Compiler::sameTopo(a, b), r.same) << r.what;
    }
}

}  // namespace
