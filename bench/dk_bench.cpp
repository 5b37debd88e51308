// Solver costs on a circuit of the size of this system's amplifiers: about 60 nodes,
// 40 reactive branches and one triode two-port.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <string>

#include "dk/compiler.h"
#include "dk/runner.h"
#include "tests/dk/test_devices.h"

namespace {

constexpr double fs = 96000.0;

struct Circuit {
    dk::Net net;
    dk::Dev dev;
    int knob = 0;  // index of the resistor the benchmark turns
};

Circuit build() {
    Circuit c;
    // triode stage with coupling, grid leak, cathode bypass and interelectrode capacitances
    c.net = dktest::triodeStage({.sourceOhms = 600.0, .couplingIn = 4.7e-8, .couplingOut = 0.0});
    dk::Net& n = c.net;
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
            n.l(node, node + "L", 0.05 + 0.01 * k);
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
    r.fn = dktest::triDev;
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
