#include "dk/runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dk/compiler.h"
#include "tests/common/alloc_count.h"
#include "tests/dk/test_devices.h"

namespace {

constexpr double fs = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Conductance matrix of the linear multi-port test devices: kind 4 mostly self-conductance,
// kind 5 mostly transconductance between its ports, which makes Newton's matrix need row exchanges.
double linearG(const dk::Dev& d, int r, int c) {
    if (d.kind == 5) return d.par[0] * (r == c ? 0.05 : 1.0 / (1 + std::abs(r - c)));
    return d.par[0] * (r == c ? 1.0 : 0.2 * (r + 1) / (c + 2));
}

// Test devices, chosen by kind: 0 linear one-port i = par[0] * v, 1 a liar (no current but
// Jacobian par[0]), 2 NaN, 3 diode Is = 1e-12 A, Vt = 25.85 mV, 4 and 5 linear np-ports (linearG).
void testDev(const dk::Dev& d, const double* v, double* i, double* J) noexcept {
    switch (d.kind) {
        case 0:
            i[0] = d.par[0] * v[0];
            J[0] = d.par[0];
            break;
        case 1:
            i[0] = 0.0;
            J[0] = d.par[0];
            break;
        case 2:
            i[0] = nan;
            J[0] = nan;
            break;
        case 3: {
            const double e = std::exp(v[0] / 0.02585);
            i[0] = 1e-12 * (e - 1.0);
            J[0] = 1e-12 / 0.02585 * e;
            break;
        }
        default:  // linear np-port: i = Gd v
            for (int r = 0; r < d.np; ++r) {
                i[r] = 0.0;
                for (int c = 0; c < d.np; ++c) {
                    J[r * d.np + c] = linearG(d, r, c);
                    i[r] += J[r * d.np + c] * v[c];
                }
            }
    }
}

using dktest::triCurrent;
using dktest::triDev;

dk::Runner makeRunner(const dk::Net& n, std::vector<dk::Dev> devs = {}, std::vector<int> stage = {},
                      dk::DevFn fn = testDev, double rate = fs) {
    dk::Runner r;
    r.devs = std::move(devs);
    r.stage = std::move(stage);
    r.fn = fn;
    dk::Compiler c;
    r.set(c.compile(n, rate));
    return r;
}

dk::Dev dev(int kind, int port, int np = 1, double p0 = 0.0) {
    dk::Dev d;
    d.kind = kind;
    d.port = port;
    d.np = np;
    d.par[0] = p0;
    return d;
}

double input(int n) { return 1.0 + 0.5 * std::sin(0.05 * n); }

// Trapezoidal (bilinear) discretisation of 1/(1 + sRC): with a = 2RC/T,
// y[n] = ((u[n] + u[n-1]) - (1 - a) y[n-1]) / (1 + a); a unit step gives 1/(1+a), (1+3a)/(1+a)^2, ...
TEST(RunnerLinear, RcLowPassFollowsBilinearRecursion) {
    for (const double rate : {8000.0, 48000.0, 192000.0}) {
        const double R = 1e3, C = 1e-6, a = 2.0 * R * C * rate;
        dk::Net n;
        n.srcs.push_back({n.n("a"), R, 0});
        n.c("a", "0", C);
        n.out("a", "0");
        dk::Runner r = makeRunner(n, {}, {}, testDev, rate);
        ASSERT_EQ(r.plan.groups.size(), 1u);
        double y = 0.0, yPrev = 0.0, uPrev = 0.0;
        const double one = 1.0;
        r.step(&one, &y);
        EXPECT_NEAR(y, 1.0 / (1.0 + a), 1e-14);
        r.step(&one, &y);
        EXPECT_NEAR(y, (1.0 + 3.0 * a) / ((1.0 + a) * (1.0 + a)), 1e-14);
        r = makeRunner(n, {}, {}, testDev, rate);
        for (int k = 0; k < 2000; ++k) {
            const double u = input(k);
            r.step(&u, &y);
            const double want = ((u + uPrev) - (1.0 - a) * yPrev) / (1.0 + a);
            ASSERT_NEAR(y, want, 1e-12) << rate << " sample " << k;
            yPrev = want;
            uPrev = u;
        }
        EXPECT_EQ(r.state.fails, 0u);
    }
}

// Voltage across L fed through R: bilinear sL / (R + sL) with b = 2L/T:
// y[n] = (b (u[n] - u[n-1]) - (R - b) y[n-1]) / (R + b).
TEST(RunnerLinear, RlHighPassFollowsBilinearRecursion) {
    const double R = 100.0, L = 0.01, b = 2.0 * L * fs;
    dk::Net n;
    n.srcs.push_back({n.n("a"), R, 0});
    n.l("a", "0", L);
    n.out("a", "0");
    dk::Runner r = makeRunner(n);
    double y = 0.0, yPrev = 0.0, uPrev = 0.0;
    for (int k = 0; k < 2000; ++k) {
        const double u = input(k);
        r.step(&u, &y);
        const double want = (b * (u - uPrev) - (R - b) * yPrev) / (R + b);
        ASSERT_NEAR(y, want, 1e-12) << k;
        yPrev = want;
        uPrev = u;
    }
}

// A transformer, R1 into the primary, R2 across the secondary. Reference: the trapezoidal rule on
// L di/dt = v written for the winding currents, i[n] = i[n-1] + (T/2) L^-1 (v[n] + v[n-1]), with
// v = (u - R1 i1, -R2 i2), solved as a 2x2 system each sample.
TEST(RunnerLinear, CoupledInductorsFollowTrapezoidalRule) {
    const double R1 = 600.0, R2 = 1e4, L1 = 0.2, L2 = 0.8, M = 0.95 * std::sqrt(L1 * L2);
    dk::Net n;
    n.srcs.push_back({n.n("p"), R1, 0});
    dk::Net::CoupledInductors t;
    t.w = {{n.n("p"), 0}, {n.n("s"), 0}};
    t.l = dk::Mat(2, 2);
    t.l.data = {L1, M, M, L2};
    n.inductors.push_back(t);
    n.r("s", "0", R2);
    n.out("s", "0");
    dk::Runner r = makeRunner(n);

    const double det = L1 * L2 - M * M, h = 0.5 / fs;
    const double g11 = h * L2 / det, g12 = -h * M / det, g22 = h * L1 / det;
    double i1 = 0.0, i2 = 0.0, v1 = 0.0, v2 = 0.0;
    for (int k = 0; k < 3000; ++k) {
        const double u = input(k);
        // (I + Gamma D) i = i_prev + Gamma (v_prev + (u, 0)), D = diag(R1, R2)
        const double b1 = i1 + g11 * (v1 + u) + g12 * v2;
        const double b2 = i2 + g12 * (v1 + u) + g22 * v2;
        const double a11 = 1.0 + g11 * R1, a12 = g12 * R2, a21 = g12 * R1, a22 = 1.0 + g22 * R2;
        const double d = a11 * a22 - a12 * a21;
        i1 = (b1 * a22 - a12 * b2) / d;
        i2 = (a11 * b2 - a21 * b1) / d;
        v1 = u - R1 * i1;
        v2 = -R2 * i2;
        double y = 0.0;
        r.step(&u, &y);
        ASSERT_NEAR(y, v2, 1e-10 * (1.0 + std::fabs(v2))) << k;
    }
}

TEST(RunnerLinear, SettledStateIsAFixedPoint) {
    dk::Net n;
    n.srcs.push_back({n.n("a"), 1e3, 0});
    n.c("a", "b", 1e-7);
    n.r("b", "0", 1e4);
    n.c("b", "0", 1e-8);
    n.out("b", "0");
    dk::Runner r = makeRunner(n);
    double y = 0.0;
    const double u = 2.0;
    for (int k = 0; k < 20000; ++k) r.step(&u, &y);
    const std::vector<double> x = r.state.x;
    r.step(&u, &y);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(r.state.x[k], x[k], 1e-15 * (1.0 + std::fabs(x[k])));
    EXPECT_NEAR(y, 0.0, 1e-12);  // a series capacitor blocks DC
}

// Diode fed from u through 1 k: the solved port voltage must satisfy (u - v)/R = Is (e^(v/Vt) - 1),
// found here by bisection. Hard drives reach it through the damped last resort.
TEST(RunnerNewton, DiodeReachesAnalyticOperatingPoint) {
    const double R = 1e3;
    dk::Net n;
    n.srcs.push_back({n.n("a"), R, 0});
    n.ports.push_back({n.n("a"), 0});
    n.out("a", "0");
    for (const double tight : {0.0, 1e-12})
        for (const double u : {-2.0, 0.3, 0.6, 1.0, 5.0, 50.0}) {
            double lo = std::min(u, 0.0), hi = std::max(u, 0.0);
            for (int k = 0; k < 200; ++k) {
                const double m = 0.5 * (lo + hi);
                const double f = (u - m) / R - 1e-12 * (std::exp(m / 0.02585) - 1.0);
                (f > 0 ? lo : hi) = m;
            }
            dk::Runner r = makeRunner(n, {dev(3, 0)}, {0});
            if (tight > 0) r.options.tolerance = r.options.laterSweepTolerance = tight;
            double y = 0.0;
            for (int k = 0; k < 3; ++k) r.step(&u, &y);
            const double err = tight > 0 ? 1e-11 : 1e-5;
            EXPECT_NEAR(r.state.vp[0], lo, err) << "u = " << u;
            EXPECT_NEAR(y, r.state.vp[0], 2.0 * err) << "u = " << u;  // the output sees the last currents
            if (u < 1.0) {
                EXPECT_EQ(r.state.fails, 0u) << "u = " << u;
            }
        }
}

// Self-biased triode stage without capacitors: plate load Rp from the supply (input 1), cathode
// resistor Rk, grid tied to input 0 through 1 k with no grid current. Reference:
// Ia = K law(u0 - Rk Ia, B - (Rp + Rk) Ia) solved by bisection on Ia.
TEST(RunnerNewton, TwoPortReachesAnalyticOperatingPoint) {
    const double Rp = dktest::stagePlateOhms, Rk = dktest::stageCathodeOhms, B = 250.0;
    dk::Net n = dktest::triodeStage({.bypass = 0.0, .couplingOut = 0.0});
    n.out("p", "0");
    for (const double u0 : {0.0, -1.0, 2.0}) {
        double lo = 0.0, hi = B / (Rp + Rk);
        for (int k = 0; k < 200; ++k) {
            const double ia = 0.5 * (lo + hi);
            (ia - triCurrent(u0 - Rk * ia, B - (Rp + Rk) * ia) < 0 ? lo : hi) = ia;
        }
        dk::Runner r = makeRunner(n, {dev(0, 0, 2)}, {0}, triDev);
        r.options.tolerance = r.options.laterSweepTolerance = 1e-12;
        const double u[2] = {u0, B};
        double y = 0.0;
        for (int k = 0; k < 3; ++k) r.step(u, &y);
        EXPECT_NEAR(r.state.ip[1], lo, 1e-12) << u0;
        EXPECT_NEAR(y, B - Rp * lo, 1e-7) << u0;
        EXPECT_EQ(r.state.fails, 0u) << u0;
    }
}

// Linear devices make one Newton step exact, so any group size and any mix of slice widths must
// land on the answer of the same network with the devices written as transconductances.
TEST(RunnerNewton, LinearDevicesSolveExactlyForAnyGroupShape) {
    using VI = std::vector<int>;
    const VI shapes[] = {{1}, {2}, {3}, {4}, {1, 2, 3}, {4, 4, 4, 4}, {4, 4, 4, 4, 1}, {3, 4, 2, 4, 4, 3}};
    struct Law {
        int kind;
        double g;
    };
    for (const Law law : {Law{4, 1e-3}, Law{5, 1e-2}})
        for (const VI& widths : shapes) {
            dk::Net n;
            n.srcs.push_back({n.n("a1"), 1e3, 0});
            n.srcs.push_back({n.n("a2"), 2.2e3, 1});
            int ports = 0;
            for (int w : widths) ports += w;
            for (int k = 1; k <= ports + 1; ++k) {
                n.r("a" + std::to_string(k), "a" + std::to_string(k + 1), 1e3 * (1 + k % 3));
                n.r("a" + std::to_string(k), "0", 1e4 / (1 + k % 4));
            }
            std::vector<dk::Dev> devs;
            int port = 0;
            for (int w : widths) {
                for (int j = 0; j < w; ++j)
                    n.ports.push_back(
                        {n.n("a" + std::to_string(port + j + 1)), n.n("a" + std::to_string(port + j + 2))});
                devs.push_back(dev(law.kind, port, w, law.g));
                port += w;
            }
            for (int k = 1; k <= ports + 2; ++k) n.out("a" + std::to_string(k), "0");

            dk::Net ref = n;
            for (const dk::Dev& d : devs)
                for (int r = 0; r < d.np; ++r)
                    for (int c = 0; c < d.np; ++c) {
                        const dk::Net::Port& pr = n.ports[d.port + r];
                        const dk::Net::Port& pc = n.ports[d.port + c];
                        ref.transconductances.push_back({pr.a, pr.b, pc.a, pc.b, linearG(d, r, c)});
                    }
            dk::Compiler rc;
            const dk::Sys rs = rc.compile(ref, fs);
            ASSERT_TRUE(rs.ready);

            dk::Runner r = makeRunner(n, devs, VI(devs.size(), 0));
            r.options.tolerance = r.options.laterSweepTolerance = 1e-12;
            const double u[2] = {1.5, -0.7};
            std::vector<double> y(n.outs.size());
            r.step(u, y.data());
            for (std::size_t o = 0; o < y.size(); ++o) {
                const double want = rs.Zou(int(o), 0) * u[0] + rs.Zou(int(o), 1) * u[1];
                EXPECT_NEAR(y[o], want, 1e-12 * std::max(1.0, std::fabs(want)))
                    << "kind " << law.kind << ", " << widths.size() << " devices, output " << o;
            }
            EXPECT_EQ(r.state.fails, 0u);

            // Newton's answer does not depend on its matrix, so check the matrix itself: A = I - K J
            // with J block-diagonal by device.
            std::vector<double> a(std::size_t(ports) * ports, -1.0);
            r.buildA(0, a.data());
            for (int q = 0; q < ports; ++q)
                for (const dk::Dev& d : devs)
                    for (int j = 0; j < d.np; ++j) {
                        double kj = 0.0;
                        for (int l = 0; l < d.np; ++l) kj += r.sys.Zpp(q, d.port + l) * linearG(d, l, j);
                        const double want = (q == d.port + j ? 1.0 : 0.0) - kj;
                        EXPECT_NEAR(a[std::size_t(q) * ports + d.port + j], want, 1e-12) << q << ", " << d.port + j;
                    }
        }
}

TEST(RunnerGroups, StagesAndTheAllPortsGroup) {
    dk::Net n;
    for (int k = 0; k < 6; ++k) n.ports.push_back({n.n("a" + std::to_string(k)), 0});
    n.r("a0", "0", 1e3);
    using VI = std::vector<int>;
    struct Row {
        const char* what;
        std::vector<dk::Dev> devs;
        VI stage;
        std::vector<VI> groupDevs;
        std::vector<VI> groupPorts;
    };
    const Row rows[] = {
        {"no devices", {}, {}, {{}}, {{}}},
        {"all in stage 0", {dev(0, 0, 2), dev(0, 2, 2)}, {0, 0}, {{0, 1}, {0, 1}}, {{0, 1, 2, 3}, {0, 1, 2, 3}}},
        {"gap and a device without entry",
         {dev(0, 0, 2), dev(0, 2, 1), dev(0, 3, 3)},
         {0, 2},
         {{0, 2}, {}, {1}, {0, 1, 2}},
         {{0, 1, 3, 4, 5}, {}, {2}, {0, 1, 2, 3, 4, 5}}},
        {"later stage first", {dev(0, 0, 1), dev(0, 1, 1)}, {1, 0}, {{1}, {0}, {0, 1}}, {{1}, {0}, {0, 1}}},
        {"devices outside the ports are dropped",
         {dev(0, 5, 2), dev(0, 0, 1), dev(0, 1, 5), dev(0, -1, 1)},
         {},
         {{1}, {1}},
         {{0}, {0}}},
    };
    for (const Row& r : rows) {
        const dk::Runner run = makeRunner(n, r.devs, r.stage);
        ASSERT_EQ(run.plan.groups.size(), r.groupDevs.size()) << r.what;
        for (std::size_t g = 0; g < run.plan.groups.size(); ++g) {
            const dk::Runner::Group& group = run.plan.groups[g];
            EXPECT_EQ(group.devs, r.groupDevs[g]) << r.what << ", group " << g;
            EXPECT_EQ(group.ports, r.groupPorts[g]) << r.what << ", group " << g;
            ASSERT_EQ(group.blocks.size(), r.groupDevs[g].size());
            for (std::size_t k = 0; k < group.blocks.size(); ++k) {
                EXPECT_EQ(group.blocks[k].port, r.devs[r.groupDevs[g][k]].port);
                EXPECT_EQ(group.blocks[k].np, r.devs[r.groupDevs[g][k]].np);
            }
        }
    }
}

TEST(RunnerSet, StateSurvivesARecompileOfTheSameSize) {
    dk::Net n;
    n.srcs.push_back({n.n("a"), 1e3, 0});
    n.c("a", "0", 1e-6);
    n.ports.push_back({n.n("a"), 0});
    dk::Runner r = makeRunner(n, {dev(0, 0, 1, 1e-4)}, {0});
    const double u = 1.0;
    for (int k = 0; k < 10; ++k) r.step(&u, nullptr);
    const std::vector<double> x = r.state.x, vp = r.state.vp;
    ASSERT_NE(x[0], 0.0);
    dk::Compiler c;
    n.srcs[0].r = 2e3;
    r.set(c.compile(n, fs));
    EXPECT_EQ(r.state.x, x);
    EXPECT_EQ(r.state.vp, vp);
    EXPECT_EQ(r.state.vpPrev, vp);  // the first prediction extrapolates nothing
    n.c("a", "0", 1e-9);
    r.set(c.compile(n, fs));
    EXPECT_EQ(r.state.x, std::vector<double>(2, 0.0));
    EXPECT_EQ(r.state.vp, vp);
}

// A port driven through 1 ohm: Zpp = -1, so the Newton matrix of a device with Jacobian J is 1 + J.
struct OnePort {
    dk::Runner r;
    explicit OnePort(int kind, double p0 = 0.0, int ports = 1) {
        dk::Net n;
        std::vector<dk::Dev> devs;
        for (int k = 0; k < ports; ++k) {
            const int a = n.n("a" + std::to_string(k));
            n.srcs.push_back({a, 1.0, k});
            n.ports.push_back({a, 0});
        }
        devs.push_back(dev(kind, 0, ports, p0));
        r = makeRunner(n, devs, {0}, ports == 1 ? testDev : zeroTwoPort);
    }
    static void zeroTwoPort(const dk::Dev&, const double*, double* i, double* J) noexcept {
        i[0] = i[1] = 0.0;
        J[0] = J[1] = J[2] = J[3] = 0.0;
    }
};

// Newton settings of the runner's first sweep, with the iteration limit and the line search given.
dk::NewtonOptions newton(int maxIterations = dk::Runner::Options{}.maxIterations, bool lineSearch = false) {
    const dk::Runner::Options d;
    return {maxIterations, d.tolerance, d.maxStep, lineSearch};
}

TEST(RunnerSolveGroup, LimitsAndFailures) {
    {  // no iterations allowed: nothing to do, and 0 counts as converged
        OnePort o(0);
        o.r.scratch.target[0] = 5.0;
        EXPECT_EQ(o.r.solveGroup(0, newton(0)), 0.0);
        EXPECT_EQ(o.r.state.vp[0], 0.0);
    }
    {  // a 100 V correction with maxStep 30 scales every port of the group by 0.3
        OnePort o(0, 0.0, 2);
        o.r.scratch.target = {100.0, 10.0};
        EXPECT_EQ(o.r.solveGroup(0, newton(1)), 100.0);
        EXPECT_NEAR(o.r.state.vp[0], 30.0, 1e-12);
        EXPECT_NEAR(o.r.state.vp[1], 3.0, 1e-12);
    }
    for (const double bad : {nan, 1e30, -inf}) {  // non-finite or huge residual: stop at once
        OnePort o(0);
        o.r.scratch.target[0] = bad;
        const double m = o.r.solveGroup(0, newton());
        EXPECT_TRUE(std::isnan(m) || m >= 1e30) << bad;
        EXPECT_EQ(o.r.state.fails, 1u);
        EXPECT_EQ(o.r.state.vp[0], 0.0);
    }
    {  // Jacobian -1 makes the Newton matrix 1 - (-1)(-1) = 0: singular
        OnePort o(1, -1.0);
        o.r.state.jac[0] = -1.0;
        o.r.scratch.target[0] = 1.0;
        EXPECT_EQ(o.r.solveGroup(0, newton()), 1.0);
        EXPECT_EQ(o.r.state.fails, 1u);
        EXPECT_EQ(o.r.state.vp[0], 0.0);
    }
    {  // converged on entry: returns the entry residual and changes nothing
        OnePort o(0, 1e-3);
        o.r.scratch.target[0] = 5e-6;
        EXPECT_EQ(o.r.solveGroup(0, newton()), 5e-6);
        EXPECT_EQ(o.r.state.vp[0], 0.0);
    }
}

TEST(RunnerSolveGroup, LineSearchTrials) {
    {  // an honest step improves at once and is taken whole
        OnePort o(1, 0.0);
        o.r.scratch.target[0] = 1.0;
        o.r.solveGroup(0, newton(1, true));
        EXPECT_EQ(o.r.state.vp[0], 1.0);
    }
    {  // a lying Jacobian (-2, true 0) points the wrong way: no trial improves, the sixth (1/32) stands
        OnePort o(1, -2.0);
        o.r.state.jac[0] = -2.0;
        o.r.scratch.target[0] = 1.0;
        o.r.solveGroup(0, newton(1, true));
        EXPECT_EQ(o.r.state.vp[0], -1.0 / 32.0);
    }
    {  // without the line search the same lie is followed whole
        OnePort o(1, -2.0);
        o.r.state.jac[0] = -2.0;
        o.r.scratch.target[0] = 1.0;
        o.r.solveGroup(0, newton(1));
        EXPECT_EQ(o.r.state.vp[0], -1.0);
    }
}

// 1 k into 1 uF, a device port across the capacitor, which is probed.
dk::Net rcWithPort() {
    dk::Net n;
    n.srcs.push_back({n.n("a"), 1e3, 0});
    n.c("a", "0", 1e-6);
    n.ports.push_back({n.n("a"), 0});
    n.out("a", "0");
    return n;
}

// Poison is either counted as failed solves or visible in the output and the state (where the
// engine looks for it), never hidden; and a port never takes a voltage its solve did not reach.
TEST(RunnerStep, PoisonAndDegenerateInputs) {
    {  // a NaN device: every solve fails and is counted, the last resort once more
        OnePort o(2);
        const double u = 1.0;
        double y = 0.0;
        for (int k = 1; k <= 3; ++k) {
            const std::uint64_t before = o.r.state.fails;
            o.r.step(&u, &y);
            EXPECT_GE(o.r.state.fails, before + 2) << "sample " << k;
            EXPECT_EQ(o.r.state.vp[0], 0.0) << "sample " << k;  // the last converged voltage
        }
    }
    {  // non-finite and huge inputs into a linear circuit and into a diode, then a sane one
        const dk::Net n = rcWithPort();
        for (const bool diode : {false, true})
            for (const double u : {nan, inf, -inf, 1e300}) {
                dk::Runner r = diode ? makeRunner(n, {dev(3, 0)}, {0}) : makeRunner(n);
                double y = 0.0;
                for (int k = 0; k < 3; ++k) r.step(&u, &y);
                const double one = 1.0;
                r.step(&one, &y);
                const bool finite = std::isfinite(u);
                EXPECT_EQ(std::isfinite(y), finite) << "diode " << diode << ", u = " << u;
                EXPECT_EQ(std::isfinite(r.state.x[0]), finite) << "diode " << diode << ", u = " << u;
                // The diode cannot follow any of these drives: its solves fail and its port keeps 0 V.
                EXPECT_EQ(r.state.fails > 0, diode) << "u = " << u;
                EXPECT_EQ(r.state.vp[0], 0.0) << "diode " << diode << ", u = " << u;
            }
    }
    {  // empty netlist, default runner, a runner with a singular system
        dk::Runner empty = makeRunner(dk::Net());
        empty.step(nullptr, nullptr);
        EXPECT_EQ(empty.state.fails, 0u);
        dk::Runner fresh;
        fresh.step(nullptr, nullptr);
        EXPECT_EQ(fresh.state.fails, 1u);
        dk::Runner r = makeRunner(dktest::singularNet());
        double y = 3.0;
        r.step(nullptr, &y);
        EXPECT_EQ(y, 0.0);
        EXPECT_EQ(r.state.fails, 1u);
    }
    {  // no device function: the ports stay open
        dk::Net n;
        n.srcs.push_back({n.n("a"), 1e3, 0});
        n.r("a", "0", 1e3);
        n.ports.push_back({n.n("a"), 0});
        n.out("a", "0");
        dk::Runner r = makeRunner(n, {dev(3, 0)}, {0}, nullptr);
        const double u = 2.0;
        double y = 0.0;
        r.step(&u, &y);
        EXPECT_DOUBLE_EQ(y, 1.0);
    }
}

// Device evaluations counted, for the predictor's test.
int evaluations = 0;
void countedDev(const dk::Dev& d, const double* v, double* i, double* J) noexcept {
    ++evaluations;
    testDev(d, v, i, J);
}

// The chord predictor is one Newton step with the devices linearised at the last solution, so
// for linear devices it lands on the answer: after the first sample (whose Jacobian is not yet
// known), every sample evaluates each device once, to confirm, and iterates no further.
TEST(RunnerPredictor, LinearDevicesNeedNoNewtonStepAfterTheFirstSample) {
    for (const dk::Dev& device : {dev(0, 0, 1, 1e-3), dev(4, 0, 2, 2e-3), dev(5, 0, 4, 1e-3)}) {
        dk::Net n;
        n.srcs.push_back({n.n("a0"), 1e3, 0});
        for (int k = 0; k < device.np; ++k) {
            const std::string a = "a" + std::to_string(k), b = "a" + std::to_string(k + 1);
            n.r(a, b, 2.2e3);
            n.c(b, "0", 1e-7 * (k + 1));
            n.ports.push_back({n.n(a), 0});
        }
        n.out("a0", "0");
        dk::Runner r = makeRunner(n, {device}, {0}, countedDev);
        double y = 0.0;
        for (int k = 0; k < 40; ++k) {
            const double u = input(k);
            evaluations = 0;
            r.step(&u, &y);
            if (k > 0) {
                EXPECT_EQ(evaluations, 1) << device.np << " ports, sample " << k;
            }
        }
        EXPECT_EQ(r.state.extrapolations, 0u);
        EXPECT_EQ(r.state.fails, 0u);
    }
}

// A Jacobian that makes I - Zpp J singular leaves the predictor a zero pivot: the sample starts
// from the linear extrapolation instead, and says so.
TEST(RunnerPredictor, SmallPivotFallsBackToExtrapolation) {
    dk::Runner r = makeRunner(rcWithPort(), {dev(1, 0)}, {0});
    r.devs[0].par[0] = 1.0 / r.sys.Zpp(0, 0);  // the liar: no current, Jacobian 1 / Zpp
    double y = 0.0;
    for (int k = 0; k < 5; ++k) {
        const double u = input(k);
        r.step(&u, &y);
    }
    EXPECT_EQ(r.state.extrapolations, 4u);  // the first sample still had a zero Jacobian
}

TEST(RunnerStep, CopiesContinueFromTheSameState) {
    dk::Runner a = makeRunner(rcWithPort(), {dev(3, 0)}, {0});
    for (int k = 0; k < 50; ++k) {
        const double u = input(k);
        double y = 0.0;
        a.step(&u, &y);
    }
    dk::Runner b = a;
    for (int k = 50; k < 100; ++k) {
        const double u = input(k);
        double ya = 0.0, yb = 0.0;
        a.step(&u, &ya);
        b.step(&u, &yb);
        ASSERT_EQ(ya, yb);
    }
}

TEST(RunnerStep, AllocatesNothing) {
    dk::Net n = dktest::triodeStage();
    n.out("o", "0");
    dk::Runner r = makeRunner(n, {dev(0, 0, 2)}, {0}, triDev);
    r.options.jointLineSearch = true;
    r.options.sweeps = 1;
    r.options.jointTries = 1;
    r.options.maxIterations = 1;  // one Newton step per solve: the joint solve and the last resort run often
    double y = 0.0;
    const long before = korvel::test::allocations();
    for (int k = 0; k < 2000; ++k) {
        const double u[2] = {3.0 * std::sin(0.3 * k), 250.0};
        r.step(u, &y);
    }
    EXPECT_EQ(korvel::test::allocations(), before);
}

}  // namespace
