// Variable resistors: a system compiled at one value of its variable resistors and corrected to
// others must run as the system compiled at those others, on the dense basis and the
// block-diagonal one; a correction reached along a line ends exactly where one made at once is.
#include "dk/variable_resistors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dk/column_kernels.h"
#include "dk/compiler.h"
#include "dk/cpu.h"
#include "dk/runner.h"
#include "tests/common/alloc_count.h"
#include "tests/dk/test_devices.h"

namespace {

constexpr double fs = 96000.0;

// A triode stage driving a ladder of nine capacitors (enough states for the block-diagonal
// form); its plate load is a pot, whose two tracks are the variable resistors.
struct Ladder {
    dk::Net net;
    std::vector<int> pot;  // the two tracks
};

Ladder ladder(double potPosition) {
    Ladder l;
    dk::Net& n = l.net;
    n = dktest::triodeStage({.sourceOhms = 600.0, .couplingIn = 4.7e-8, .couplingOut = 0.0});
    n.c("p", "t0", 2.2e-8);
    const char* nodes[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
    for (int k = 0; k < 7; ++k) {
        n.r(nodes[k], nodes[k + 1], 4.7e3 * (k + 1));
        n.c(nodes[k + 1], "0", 1e-9 * (k + 2));
    }
    const double track = 2.5e5;
    l.pot = {int(n.rs.size()), int(n.rs.size()) + 1};
    n.r("p", "w", std::max(1.0, track * (1 - potPosition)));
    n.r("w", "0", std::max(1.0, track * potPosition));
    n.c("w", "0", 3.3e-10);
    n.out("t7", "0");
    n.out("p", "0");
    return l;
}

dk::Runner runnerFor(const Ladder& l, bool modal, bool variable) {
    dk::Compiler c;
    if (variable) c.variable = l.pot;
    dk::Runner r;
    r.devs = {dk::Dev{0, 0, 2, {}}};
    r.fn = dktest::triDev;
    r.options.modalForm = modal;
    r.set(c.compile(l.net, fs));
    return r;
}

// One sample of a tone on a 250 V supply.
void step(dk::Runner& r, int i, double* out) {
    const double u[2] = {0.5 * std::sin(2 * M_PI * 440 * i / fs), 250.0};
    r.step(u, out);
}

// Outputs of n samples, the state starting from rest.
std::vector<double> run(dk::Runner& r, int n) {
    std::vector<double> y(2 * std::size_t(n));
    for (int i = 0; i < n; ++i) step(r, i, &y[2 * std::size_t(i)]);
    return y;
}

double relativeDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0, e = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        d = std::max(d, std::fabs(a[k] - b[k]));
        e = std::max(e, std::fabs(b[k]));
    }
    return d / e;
}

// Conductance changes that take the base ladder's pot to `to`.
std::vector<double> deltaTo(const Ladder& base, const Ladder& to) {
    std::vector<double> d;
    for (const int k : base.pot) d.push_back(1.0 / to.net.rs[k].v - 1.0 / base.net.rs[k].v);
    return d;
}

TEST(VariableResistors, CorrectedSystemRunsAsTheOneCompiledAtTheNewValues) {
    const Ladder base = ladder(0.3);
    struct Row {
        const char* what;
        double to;
    } rows[] = {{"a small turn", 0.35}, {"a large turn", 0.9}, {"to the end stop", 1.0}, {"to the other", 0.0}};
    for (const bool modal : {false, true}) {
        if (modal && !dk::cpuHasAvx2Fma()) continue;
        for (const Row& row : rows) {
            const Ladder moved = ladder(row.to);
            dk::Runner compiled = runnerFor(moved, modal, false);
            dk::Runner corrected = runnerFor(base, modal, true);
            const std::vector<double> delta = deltaTo(base, moved);
            ASSERT_TRUE(corrected.variable.moveTo(corrected.sys, delta.data(), 0));
            // Long enough for the block-diagonal form to be found and run.
            const std::vector<double> want = run(compiled, 30000), got = run(corrected, 30000);
            EXPECT_EQ(corrected.modal.on(), modal) << row.what;
            EXPECT_LT(relativeDistance(got, want), 1e-9) << row.what << (modal ? ", block-diagonal" : ", dense");
        }
    }
}

// A line over n samples ends where a correction made at once is, exactly; it allocates nothing;
// and a line back to the compiled values leaves no correction at all.
TEST(VariableResistors, ALineEndsWhereAJumpLandsAndBackAtTheStartNothingIsLeft) {
    const Ladder base = ladder(0.3), moved = ladder(0.8);
    const std::vector<double> delta = deltaTo(base, moved), none(delta.size(), 0.0);
    dk::Runner jump = runnerFor(base, false, true), line = runnerFor(base, false, true);
    const dk::Mat compiledZpp = line.sys.Zpp;
    ASSERT_TRUE(jump.variable.moveTo(jump.sys, delta.data(), 0));
    double out[2];
    const long before = korvel::test::allocations();
    ASSERT_TRUE(line.variable.moveTo(line.sys, delta.data(), 64));
    for (int i = 0; i < 32; ++i) step(line, i, out);
    EXPECT_EQ(korvel::test::allocations(), before);
    EXPECT_TRUE(line.variable.moving());
    EXPECT_NE(line.sys.Zpp, jump.sys.Zpp);
    for (int i = 0; i < 32; ++i) step(line, i, out);
    EXPECT_FALSE(line.variable.moving());
    EXPECT_EQ(line.sys.Zpp, jump.sys.Zpp);
    ASSERT_TRUE(line.variable.moveTo(line.sys, none.data(), 16));
    run(line, 16);
    EXPECT_FALSE(line.variable.active());
    EXPECT_EQ(line.sys.Zpp, compiledZpp);
}

// A change that cannot be corrected is refused and changes nothing.
TEST(VariableResistors, NonFiniteChangeIsRefused) {
    const Ladder base = ladder(0.3);
    dk::Runner r = runnerFor(base, false, true);
    const double bad[2] = {NAN, 0.0};
    EXPECT_FALSE(r.variable.moveTo(r.sys, bad, 0));
    EXPECT_FALSE(r.variable.active());
}

}  // namespace

namespace {

// The column kernel and its scalar twin agree bit for bit, for every padded height and width
// the variable resistors use and beyond.
TEST(ColumnKernels, VectorKernelGivesTheScalarTwinsBits) {
    if (!dk::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA here";
    for (int rows = 4; rows <= 48; rows += 4)
        for (int cols = 0; cols <= 12; ++cols) {
            std::vector<double> a(std::size_t(rows) * std::size_t(cols)), x(static_cast<std::size_t>(cols)),
                y(static_cast<std::size_t>(rows));
            for (std::size_t k = 0; k < a.size(); ++k) a[k] = std::sin(1.7 * double(k) + rows) * 1e3;
            for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::cos(0.3 * double(k) - cols) * 1e-3;
            for (std::size_t k = 0; k < y.size(); ++k) y[k] = 0.1 * double(k);
            std::vector<double> twin = y;
            dk::addColumnsAvx2Fma(a.data(), rows, cols, x.data(), y.data());
            dk::addColumnsFmaScalar(a.data(), rows, cols, x.data(), twin.data());
            EXPECT_EQ(y, twin) << rows << " by " << cols;
        }
}

}  // namespace
