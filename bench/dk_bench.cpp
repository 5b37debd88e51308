// Solver costs on a circuit of the size of this system's amplifiers: about 60 nodes,
// 40 reactive branches and one triode two-port.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <string>

#include "dk/compiler.h"
#include "dk/runner.h"

namespace {

constexpr double fs = 96000.0;

// Smooth triode-like law: no grid current, plate current K s^1.5 with s = softplus-rounded Vgk + Vpk/mu.
void triode(const dk::Dev&, const double* v, double* i, double* J) noexcept {
    constexpr double K = 1.7e-3, mu = 100.0, c = 20.0;
    const double z = c * (v[0] + v[1] / mu);
    const double s = (z > 35.0 ? z : std::log1p(std::exp(z))) / c;
    const double l = z > 35.0 ? 1.0 : 1.0 / (1.0 + std::exp(-z));
    const double d = K * 1.5 * std::sqrt(s) * l;
    i[0] = 0.0;
    i[1] = K * s * std::sqrt(s);
    J[0] = 0.0;
    J[1] = 0.0;
    J[2] = d;
    J[3] = d / mu;
}

struct Circuit {
    dk::Net net;
    dk::Dev dev;
    int knob = 0;  // index of the resistor the benchmark turns
};

Circuit build() {
    Circuit c;
    dk::Net& n = c.net;
    // triode stage with coupling, grid leak, cathode bypass and interelectrode capacitances
    n.srcs.push_back({n.n("in"), 600.0, 0});
    n.c("in", "g", 4.7e-8);
    n.r("g", "0", 1e6);
    n.srcs.push_back({n.n("p"), 1e5, 1});
    n.r("k", "0", 1.5e3);
    n.c("k", "0", 2.2e-5);
    n.ports.push_back({n.n("g"), n.n("k")});
    n.ports.push_back({n.n("p"), n.n("k")});
    c.dev.np = 2;
    n.c("g", "k", 1.6e-12);
    n.c("g", "p", 1.7e-12);
    n.c("p", "t0", 4.7e-8);
    // a passive network behind it: a ladder with shunt capacitors, a few coils and cross resistors
    std::string prev = "t0";
    for (int k = 1; k <= 52; ++k) {
        const std::string node = "t" + std::to_string(k);
        n.r(prev, node, 1e3 + 137.0 * k);
        if (k % 2 == 0) n.c(node, "0", 1e-9 * (1 + k % 7));
        if (k % 4 == 0) n.r(node, "0", 4.7e4 + 1e3 * k);
        if (k % 11 == 0) {
            dk::Net::CoupledInductors coil;
            coil.w = {{n.n(node), n.n(node + "L")}};
            coil.l = dk::Mat(1, 1);
            coil.l(0, 0) = 0.05 + 0.01 * k;
            n.inductors.push_back(coil);
            n.r(node + "L", "0", 2.2e3);
        }
        if (k % 9 == 0) n.c(node, "t" + std::to_string(k - 5), 2.2e-9);
        prev = node;
    }
    c.knob = int(n.rs.size());
    n.r("t20", "t40", 1e5);
    n.r(prev, "0", 1e5);
    n.out(prev, "0");
    n.out("t26", "0");
    n.out("p", "k");
    return c;
}

dk::Runner makeRunner(const Circuit& c, dk::Compiler& comp) {
    dk::Runner r;
    r.devs = {c.dev};
    r.stage = {0};
    r.fn = triode;
    r.options.jointLineSearch = true;
    r.set(comp.compile(c.net, fs));
    return r;
}

void BM_RunnerStep(benchmark::State& state) {
    const Circuit c = build();
    dk::Compiler comp;
    dk::Runner r = makeRunner(c, comp);
    double y[3];
    double u[2] = {0.0, 250.0};
    for (int k = 0; k < 20000; ++k) r.step(u, y);  // settle at the operating point
    long k = 0;
    for (auto _ : state) {
        u[0] = 0.5 * std::sin(0.01 * double(k++));
        r.step(u, y);
        benchmark::DoNotOptimize(y[0]);
    }
    state.counters["nodes"] = c.net.nodes;
    state.counters["reactive"] = r.sys.nState;
    state.counters["fails"] = double(r.state.fails);
}
BENCHMARK(BM_RunnerStep);

// One resistor turned between two values: the compile after each turn takes the rank-one path.
void BM_CompileRankOne(benchmark::State& state) {
    Circuit c = build();
    dk::Compiler comp;
    comp.maxUpdates = INT_MAX;  // measure the update alone, without the periodic full inversion
    comp.compile(c.net, fs);
    double v = c.net.rs[c.knob].v;
    for (auto _ : state) {
        v = v == 1e5 ? 1.2e5 : 1e5;
        c.net.rs[c.knob].v = v;
        dk::Sys s = comp.compile(c.net, fs);
        benchmark::DoNotOptimize(s.ready);
    }
    state.counters["full"] = double(comp.fullCompiles);
}
BENCHMARK(BM_CompileRankOne);

void BM_CompileFull(benchmark::State& state) {
    const Circuit c = build();
    for (auto _ : state) {
        dk::Compiler comp;
        dk::Sys s = comp.compile(c.net, fs);
        benchmark::DoNotOptimize(s.ready);
    }
}
BENCHMARK(BM_CompileFull);

// A rank-one recompile followed by handing the system to the runner, as a control movement does.
void BM_RecompileAndSet(benchmark::State& state) {
    Circuit c = build();
    dk::Compiler comp;
    comp.maxUpdates = INT_MAX;
    dk::Runner r = makeRunner(c, comp);
    double v = c.net.rs[c.knob].v;
    for (auto _ : state) {
        v = v == 1e5 ? 1.2e5 : 1e5;
        c.net.rs[c.knob].v = v;
        r.set(comp.compile(c.net, fs));
    }
}
BENCHMARK(BM_RecompileAndSet);

}  // namespace
