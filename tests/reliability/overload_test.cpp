// Absurdly loud input from a broken upstream plug-in: finite, but kilovolts on the input
// grid once scaled by the Level. It must neither stall the circuit solver (every failed
// Newton solve costs many times a sample's budget) nor reach the host as a huge output.
#include <cfloat>
#include <cmath>

#include "tests/reliability/fixture.h"

namespace {

struct Overload {
    double amplitude;  // of a full-scale square wave at half the rate, the hardest case
    double levelMv;
};

const Overload CASES[] = {
    {64, 2000}, {1e5, 200}, {1e5, 2000}, {1e30, 20}, {1e30, 2000}, {FLT_MAX, 200},
};

TEST(Overload, HugeInputKeepsTheSolverConvergingAndTheOutputBounded) {
    for (const Overload& c : CASES) {
        host::Host host;
        host::Instance inst{&FACTORY, host};
        const clap_plugin_t* p = inst.plugin;
        host::InputEvents ev;
        ev.paramValue(P_LEVEL, c.levelMv);
        ASSERT_TRUE(p->activate(p, 48000, 1, 1024));
        p->start_processing(p);
        host::MainPorts b(2, 2, 1024, false, false);
        double peak = 0;
        bool usable = true;
        for (int k = 0; k < 10; ++k) {
            for (uint32_t i = 0; i < 1024; ++i) {
                b.in.set(0, i, i % 2 ? c.amplitude : -c.amplitude);
                b.in.set(1, i, i % 2 ? c.amplitude : -c.amplitude);
            }
            host::processBlock(p, 1024, &b.in, &b.out, &ev.list);
            ev.clear();
            for (uint32_t i = 0; i < 1024; ++i) {
                usable = usable && rel::usable(b.out.sample(0, i));
                peak = std::max(peak, std::fabs(b.out.sample(0, i)));
            }
        }
        const korvel::Core& core = *self(p).core;
        // A stray failed solve at the first edge is harmless; a stalled solver fails on most samples.
        EXPECT_LT(core.recordCircuit.runner.state.fails + core.playbackCircuit.runner.state.fails, 20u)
            << c.amplitude << " at " << c.levelMv << " mV";
        EXPECT_TRUE(usable) << c.amplitude << " at " << c.levelMv << " mV";
        EXPECT_LT(peak, 100.0) << c.amplitude << " at " << c.levelMv << " mV";
    }
}

}  // namespace
