#include "dk/analysis.h"

#include "dk/compiler.h"
#include "dk/runner.h"
#include "tests/dk/test_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <random>
#include <string>

namespace {

using Cx = std::complex<double>;
constexpr double twoPi = 6.283185307179586;

dk::Net divider() {
    dk::Net n;
    n.srcs.push_back({n.n("a"), 1e3, 0});
    n.r("a", "0", 1e3);
    return n;
}

void expectCx(Cx got, Cx want, double tol) {
    EXPECT_NEAR(got.real(), want.real(), tol);
    EXPECT_NEAR(got.imag(), want.imag(), tol);
}

TEST(SmallSignalResponse, ClosedFormsOfSmallCircuits) {
    const double R = 1e3, C = 1e-6, L = 0.01;
    {  // divider: one half at every frequency
        const dk::Net n = divider();
        for (const double f : {0.0, 1.0, 1e3, 1e6})
            expectCx(dk::smallSignalResponse(n, {}, {}, f, 0, 1, 0), 0.5, 1e-15);
    }
    {  // RC low-pass at w RC = 1: 1 / (1 + j) = 0.5 - 0.5j
        dk::Net n;
        n.srcs.push_back({n.n("a"), R, 0});
        n.c("a", "0", C);
        expectCx(dk::smallSignalResponse(n, {}, {}, 1.0 / (twoPi * R * C), 0, 1, 0), Cx(0.5, -0.5), 1e-14);
        expectCx(dk::smallSignalResponse(n, {}, {}, 1.0 / (twoPi * R * C), 1, 1, 0), 0.0, 0.0);  // other input idle
    }
    {  // RL high-pass at w L = R: j / (1 + j) = 0.5 + 0.5j
        dk::Net n;
        n.srcs.push_back({n.n("a"), R, 0});
        n.l("a", "0", L);
        expectCx(dk::smallSignalResponse(n, {}, {}, R / (twoPi * L), 0, 1, 0), Cx(0.5, 0.5), 1e-14);
    }
    {  // same node twice gives exactly zero; a floating node reads zero
        dk::Net n = divider();
        n.n("float");
        EXPECT_EQ(dk::smallSignalResponse(n, {}, {}, 100.0, 0, 1, 1), Cx(0.0));
        expectCx(dk::smallSignalResponse(n, {}, {}, 100.0, 0, 2, 0), 0.0, 1e-300);
        expectCx(dk::smallSignalResponse(n, {}, {}, 100.0, 0, 0, 1), -0.5, 1e-15);
    }
}

// A device's Jacobian must act exactly like the linear elements it stands for: a one-port
// conductance like a resistor, a two-port (gm, 1/rp) like a transconductance plus a resistor.
TEST(SmallSignalResponse, DeviceJacobiansActAsLinearElements) {
    const double gm = 1.6e-3, rp = 6.2e4;
    dk::Net withDev = dktest::triodeStage({.bypass = 1e-6, .couplingOut = 1e-8});
    withDev.ports.push_back({withDev.n("o"), 0});

    dk::Net linear = withDev;
    linear.transconductances.push_back({linear.n("p"), linear.n("k"), linear.n("g"), linear.n("k"), gm});
    linear.r("p", "k", rp);
    linear.r("o", "0", 1.0 / 2e-6);

    const std::vector<std::vector<double>> jacs = {{0.0, 0.0, gm, 1.0 / rp}, {2e-6}, {0.0, 0.0, 0.0, 0.0}};
    const std::vector<std::pair<int, int>> pairs = {{0, 2}, {2, 1}, {0, 2}};
    for (const double f : {10.0, 1e3, 2e4}) {
        const Cx a = dk::smallSignalResponse(withDev, jacs, pairs, f, 0, withDev.n("o"), 0);
        const Cx b = dk::smallSignalResponse(linear, {}, {}, f, 0, linear.n("o"), 0);
        EXPECT_NEAR(std::abs(a - b), 0.0, 1e-12 * std::abs(b)) << f;
        EXPECT_GT(std::abs(a), 1.0);  // it does amplify
    }
}

// A triode stage settled at its operating point: the gain of a tiny sine through the nonlinear
// runner equals the small-signal response built from the runner's own Jacobians.
TEST(SmallSignalResponse, LinearisedStageMatchesRunnerForTinySignals) {
    constexpr double fs = 48000.0;
    constexpr int period = 48;  // 1 kHz
    dk::Net n = dktest::triodeStage({.couplingIn = 1e-7});
    n.out("o", "0");
    dk::Runner r;
    dk::Dev tri;
    tri.np = 2;
    r.devs = {tri};
    r.stage = {0};
    r.fn = dktest::triDev;
    r.options.tolerance = r.options.laterSweepTolerance = 1e-12;
    dk::Compiler c;
    r.set(c.compile(n, fs));
    double y = 0.0;
    for (int k = 0; k < 96000; ++k) {
        const double u[2] = {0.0, 250.0};
        r.step(u, &y);
    }
    const std::vector<std::vector<double>> jacs = {{r.state.jac[0], r.state.jac[1], r.state.jac[16], r.state.jac[17]}};
    const double fa = fs / (twoPi / 2.0) * std::tan(twoPi / 2.0 / period);
    const Cx model = dk::smallSignalResponse(n, jacs, {{0, 2}}, fa, 0, n.n("o"), 0);

    const double amp = 1e-4, w = twoPi / period;
    double re = 0.0, im = 0.0;
    const int settle = 48000, span = 100 * period;
    for (int k = 0; k < settle + span; ++k) {
        const double u[2] = {amp * std::sin(w * k), 250.0};
        r.step(u, &y);
        if (k >= settle) {
            re += y * std::sin(w * k);
            im += y * std::cos(w * k);
        }
    }
    const Cx measured(re * 2.0 / (span * amp), im * 2.0 / (span * amp));
    EXPECT_GT(std::abs(model), 10.0);
    EXPECT_NEAR(std::abs(measured - model), 0.0, 1e-4 * std::abs(model)) << measured << " vs " << model;
    EXPECT_EQ(r.state.fails, 0u);
}

TEST(SmallSignalResponse, BadArgumentsGiveNaNOrAreIgnored) {
    const dk::Net n = divider();
    EXPECT_TRUE(std::isnan(dk::smallSignalResponse(n, {}, {}, 1.0, 0, 7, 0).real()));
    EXPECT_TRUE(std::isnan(dk::smallSignalResponse(n, {}, {}, 1.0, 0, -1, 0).real()));
    // slices outside the port list and short Jacobians are left out
    expectCx(dk::smallSignalResponse(n, {{1.0}, {}}, {{0, 1}, {0, 2}}, 1.0, 0, 1, 0), 0.5, 1e-15);
    // an empty netlist answers 0
    EXPECT_EQ(dk::smallSignalResponse(dk::Net(), {}, {}, 1.0, 0, 0, 0), Cx(0.0));
    // NaN values and a zero source resistance: no exception, whatever arithmetic gives
    dk::Net bad = divider();
    bad.rs[0].v = std::numeric_limits<double>::quiet_NaN();
    bad.srcs[0].r = 0.0;
    EXPECT_NO_THROW(dk::smallSignalResponse(bad, {}, {}, std::numeric_limits<double>::infinity(), 0, 1, 0));
}

TEST(NodeVoltages, ZerosAndEmptyNetlist) {
    dk::Net n = divider();
    n.c("a", "b", 1e-6);
    n.r("b", "0", 1e3);
    const std::vector<double> v = dk::nodeVoltages(n, 48000.0, {0.0}, {0.0}, {});
    EXPECT_EQ(v, std::vector<double>(3, 0.0));
    EXPECT_EQ(dk::nodeVoltages(dk::Net(), 48000.0, {}, {}, {}), std::vector<double>{0.0});
    // short vectors count as zeros, so a bare input still works
    const std::vector<double> d = dk::nodeVoltages(divider(), 48000.0, {}, {2.0}, {});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_NEAR(d[1], 1.0, 1e-15);
}

// Random RLC networks: every node has a resistive path to ground, inductors never close a loop
// among themselves (so the DC solution is unique), two sources, one probe.
struct RandomNet {
    dk::Net net;
    int probe = 0;
};

RandomNet randomNet(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto logU = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomNet r;
    dk::Net& n = r.net;
    const int N = pick(2, 6);
    const auto name = [](int k) { return k == 0 ? std::string("0") : "n" + std::to_string(k); };
    for (int k = 1; k <= N; ++k) n.r(name(k), name(pick(0, k - 1)), logU(100, 1e4));
    for (int e = pick(0, 3); e > 0; --e) {
        const int a = pick(0, N), b = pick(0, N);
        if (a != b) n.r(name(a), name(b), logU(100, 1e5));
    }
    for (int e = pick(1, 4); e > 0; --e) {
        const int a = pick(0, N), b = pick(0, N);
        if (a != b) n.c(name(a), name(b), logU(1e-9, 1e-6));
    }
    std::vector<int> root(N + 1);
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&](int k) {
        while (root[k] != k) k = root[k];
        return k;
    };
    const auto treePair = [&](int& a, int& b) {
        for (int tries = 0; tries < 10; ++tries) {
            a = pick(0, N);
            b = pick(0, N);
            if (find(a) != find(b)) {
                root[find(a)] = find(b);
                return true;
            }
        }
        return false;
    };
    for (int e = pick(0, 2); e > 0; --e) {
        int a, b;
        if (treePair(a, b)) n.l(name(a), name(b), logU(1e-3, 0.1));
    }
    int a1, b1, a2, b2;
    if (pick(0, 1) && treePair(a1, b1) && treePair(a2, b2)) {
        const double l1 = logU(1e-3, 0.1), l2 = logU(1e-3, 0.1), m = unit(rng) * 0.9 * std::sqrt(l1 * l2);
        dk::Net::CoupledInductors t;
        t.w = {{a1, b1}, {a2, b2}};
        t.l = dk::Mat(2, 2);
        t.l.data = {l1, m, m, l2};
        n.inductors.push_back(t);
    }
    n.srcs.push_back({pick(1, N), logU(100, 1e4), 0});
    n.srcs.push_back({pick(1, N), logU(100, 1e4), 1});
    r.probe = pick(1, N);
    n.out(name(r.probe), "0");
    return r;
}

// DC by modified nodal analysis: capacitors open, every winding a short with its current unknown.
std::vector<double> dcSolve(const dk::Net& n, const double* u) {
    const int N = n.nodes, W = n.numWindings(), M = N + W;
    std::vector<double> a(std::size_t(M) * M, 0.0), b(M, 0.0);
    const auto A = [&](int r, int c) -> double& { return a[std::size_t(r) * M + c]; };
    for (const dk::Net::TwoTerminal& r : n.rs) {
        const double g = 1.0 / r.v;
        if (r.a) A(r.a - 1, r.a - 1) += g;
        if (r.b) A(r.b - 1, r.b - 1) += g;
        if (r.a && r.b) A(r.a - 1, r.b - 1) -= g, A(r.b - 1, r.a - 1) -= g;
    }
    for (const dk::Net::Source& s : n.srcs) {
        A(s.n - 1, s.n - 1) += 1.0 / s.r;
        b[s.n - 1] += u[s.in] / s.r;
    }
    int w = N;
    for (const dk::Net::CoupledInductors& g : n.inductors)
        for (const auto& [p, q] : g.w) {
            if (p) A(p - 1, w) += 1.0, A(w, p - 1) += 1.0;
            if (q) A(q - 1, w) -= 1.0, A(w, q - 1) -= 1.0;
            ++w;
        }
    for (int k = 0; k < M; ++k) {
        int p = k;
        for (int i = k + 1; i < M; ++i)
            if (std::fabs(A(i, k)) > std::fabs(A(p, k))) p = i;
        for (int c = 0; c < M; ++c) std::swap(A(k, c), A(p, c));
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < M; ++i) {
            const double f = A(i, k) / A(k, k);
            for (int c = k; c < M; ++c) A(i, c) -= f * A(k, c);
            b[i] -= f * b[k];
        }
    }
    for (int i = M - 1; i >= 0; --i) {
        for (int c = i + 1; c < M; ++c) b[i] -= A(i, c) * b[c];
        b[i] /= A(i, i);
    }
    std::vector<double> v(N + 1, 0.0);
    for (int k = 1; k <= N; ++k) v[k] = b[k - 1];
    return v;
}

// For random RLC networks: the node voltages reconstructed from a settled runner equal the DC
// solution, and the gain measured in the time domain equals the small-signal response at the
// prewarped frequency (the trapezoidal rule maps analogue f_a = fs/pi tan(pi f/fs) onto f).
TEST(SolverProperty, RandomRlcSettledStateAndLowFrequencyGain) {
    constexpr double fs = 48000.0;
    constexpr int period = 960;  // 50 Hz
    std::mt19937 rng(20261216);
    for (int trial = 0; trial < 40; ++trial) {
        const RandomNet rn = randomNet(rng);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", nodes " + std::to_string(rn.net.nodes));
        dk::Compiler c;
        const dk::Sys sys = c.compile(rn.net, fs);
        ASSERT_TRUE(sys.ready);

        dk::Runner r;
        r.set(sys);
        const double u[2] = {1.0, -0.5};
        double y = 0.0;
        for (int k = 0; k < 48000; ++k) r.step(u, &y);
        const std::vector<double> dc = dcSolve(rn.net, u);
        const std::vector<double> v = dk::nodeVoltages(rn.net, fs, r.state.x, {u[0], u[1]}, r.state.ip);
        ASSERT_EQ(v.size(), dc.size());
        for (std::size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(v[k], dc[k], 1e-9) << "node " << k;
        EXPECT_NEAR(y, dc[rn.probe], 1e-9);

        dk::Runner s;
        s.set(sys);
        const double w = twoPi / period;
        double re = 0.0, im = 0.0;
        for (int k = 0; k < 48000 + 10 * period; ++k) {
            const double in[2] = {std::sin(w * k), 0.0};
            s.step(in, &y);
            if (k >= 48000) {
                re += y * std::sin(w * k);
                im += y * std::cos(w * k);
            }
        }
        const Cx measured(re * 2.0 / (10 * period), im * 2.0 / (10 * period));
        const double fa = fs / (twoPi / 2.0) * std::tan(twoPi / 2.0 / period);
        const Cx model = dk::smallSignalResponse(rn.net, {}, {}, fa, 0, rn.probe, 0);
        EXPECT_NEAR(std::abs(measured - model), 0.0, 1e-6 * std::abs(model) + 1e-12) << measured << " vs " << model;
    }
}

}  // namespace
