// Real-time safety of the process call: for every change that leaves the circuits as they
// are, a block allocates nothing, waits on no lock but the editor queue's, and runs with
// flush-to-zero and denormals-are-zero, which it hands back as it found them.
#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "plugin/events.h"
#include "plugin/params_ext.h"
#include "tests/common/alloc_count.h"
#include "tests/reliability/fixture.h"
#include "tests/reliability/lock_count.h"

namespace {

constexpr unsigned FTZ = 0x8000, DAZ = 0x0040;

// Output events that note the floating-point mode the plug-in runs in when it pushes.
struct ModeProbe {
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t*) {
                                  auto* self = static_cast<ModeProbe*>(l->ctx);
                                  self->csr.push_back(_mm_getcsr());
                                  return true;
                              }};
    std::vector<unsigned> csr;
};

struct Counts {
    long allocations = 0, foreignLocks = 0, allowedLocks = 0, calls = 0;
};

struct RealTime : ::testing::Test {
    host::Host host;
    host::Instance inst{&FACTORY, host};
    const clap_plugin_t* p = inst.plugin;
    Plugin& pl = self(p);
    host::InputEvents ev;
    ModeProbe probe;
    std::mt19937 rng{11};

    void SetUp() override {
        if (!rel::lockCountingWorks()) GTEST_SKIP() << "lock counting is not available in this build";
        ASSERT_TRUE(p->activate(p, 48000, 1, 1024));
        p->start_processing(p);
        probe.csr.reserve(4096);
        host::MainPorts b(2, 2, 256, false, false);
        for (int i = 0; i < 60; ++i) block(b, 256, 0.2);  // glides settled, first-use tables built
    }

    // One process call with noise of the given amplitude; counts only what the call does.
    void block(host::MainPorts& b, uint32_t frames, double amp, Counts* c = nullptr) {
        std::uniform_real_distribution<double> u(-amp, amp);
        for (uint32_t ch = 0; ch < b.in.buffer.channel_count; ++ch)
            for (uint32_t i = 0; i < frames; ++i) b.in.set(ch, i, amp ? u(rng) : 0.0);
        const long a0 = korvel::test::allocations(), f0 = rel::foreignLocks(), l0 = rel::allowedLocks();
        host::processBlock(p, frames, &b.in, &b.out, &ev.list, &probe.list);
        const long a1 = korvel::test::allocations(), f1 = rel::foreignLocks(), l1 = rel::allowedLocks();
        ev.clear();
        if (c) {
            c->allocations += a1 - a0;
            c->foreignLocks += f1 - f0;
            c->allowedLocks += l1 - l0;
            ++c->calls;
        }
    }
};

struct Case {
    const char* name;
    std::function<void(RealTime&, Counts&)> run;
};

// Host events for one parameter, then blocks until its effect has settled.
Case param(const char* name, clap_id id, double value) {
    return {name, [=](RealTime& t, Counts& c) {
                host::MainPorts b(2, 2, 256, false, false);
                t.ev.paramValue(id, value);
                for (int i = 0; i < 20; ++i) t.block(b, 256, 0.1, &c);
            }};
}

const Case CASES[] = {
    {"steady",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         for (int i = 0; i < 20; ++i) t.block(b, 256, 0.1, &c);
     }},
    param("level low", P_LEVEL, 20),
    param("level high", P_LEVEL, 2000),
    param("output down", P_OUTPUT, -24),
    param("output up", P_OUTPUT, 24),
    param("mains 60 Hz", P_MAINS, 1),
    param("varispeed slow", P_VARISPEED, 0.25),
    param("varispeed fast", P_VARISPEED, 2),
    param("wobble", P_WOBBLE, 10),
    param("head 1 near", P_HEAD1, 20),
    param("head 4 far", P_HEAD1 + 3, 770),
    param("head link", P_LINK, 1),
    {"circuit parameters sent unchanged",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         for (clap_id id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 17u})
             t.ev.paramValue(id, t.pl.params[id].load());
         for (int i = 0; i < 5; ++i) t.block(b, 256, 0.1, &c);
     }},
    {"events that are ignored",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         t.ev.paramValue(25, 1);
         t.ev.paramValue(0, NAN);
         t.ev.paramValue(2, 3, 0, 7);
         t.block(b, 256, 0.1, &c);
     }},
    {"editor values drained to the host",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         gesture(t.pl, P_OUTPUT, true);
         setParam(t.pl, P_OUTPUT, 3);
         setParam(t.pl, P_HEAD1 + 1, 200);
         gesture(t.pl, P_OUTPUT, false);
         t.probe.csr.clear();
         t.block(b, 256, 0.1, &c);
         EXPECT_EQ(t.probe.csr.size(), 7u);  // the gesture with its first value, a framed value, its end
     }},
    {"flush between blocks",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         setParam(t.pl, P_OUTPUT, -3);
         t.ev.paramValue(P_WOBBLE, 2);
         const long a0 = korvel::test::allocations(), f0 = rel::foreignLocks();
         par_flush(t.p, &t.ev.list, &t.probe.list);
          c.allocations += korvel::test::allocations() - a0;
         c.foreignLocks += rel::foreignLocks() - f0;
         t.ev.clear();
         t.block(b, 256, 0.1, &c);
     }},
    {"reset and start",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         t.p->reset(t.p);
         t.block(b, 256, 0.1, &c);
         t.p->stop_processing(t.p);
         t.p->start_processing(t.p);
         t.block(b, 256, 0.1, &c);
     }},
    {"64-bit, mono and in-place buffers",
     [](RealTime& t, Counts& c) {
         host::MainPorts a(2, 2, 256, true, false), m(1, 1, 256, false, false), ip(2, 2, 256, true, true);
         t.block(a, 256, 0.1, &c);
         t.block(m, 256, 0.1, &c);
         t.block(ip, 256, 0.1, &c);
     }},
    {"block sizes up to the maximum",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 1024, false, false);
         for (uint32_t n : {1u, 2u, 31u, 33u, 100u, 1023u, 1024u}) t.block(b, n, 0.1, &c);
     }},
    {"non-finite and subnormal input",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 256, false, false);
         b.in.set(0, 3, INFINITY);
         b.in.set(1, 7, NAN);
         b.in.set(0, 9, 1e-40);
         t.block(b, 256, 0, &c);
     }},
    {"idle bypass and wake-up",
     [](RealTime& t, Counts& c) {
         host::MainPorts b(2, 2, 1024, false, false);
         // The cases above left a fast drum on which the repeats sustain themselves.
         host::IStream defaults("");
         t.inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(t.p, &defaults.stream);
         for (int i = 0; i < 400 && !t.pl.idle.load(); ++i) t.block(b, 1024, 0, &c);
         EXPECT_TRUE(t.pl.idle.load());
         t.block(b, 1024, 0, &c);
         t.block(b, 1024, 0.1, &c);
         EXPECT_FALSE(t.pl.idle.load());
     }},
};

TEST_F(RealTime, NoAllocationNoForeignLockForChangesThatKeepTheCircuits) {
    for (const Case& k : CASES) {
        Counts c;
        k.run(*this, c);
        EXPECT_EQ(c.allocations, 0) << k.name;
        EXPECT_EQ(c.foreignLocks, 0) << k.name;
    }
}

TEST_F(RealTime, ProcessingRunsFlushToZeroAndRestoresTheCallersMode) {
    const unsigned caller = _mm_getcsr() & ~(FTZ | DAZ);
    _mm_setcsr(caller);
    host::MainPorts b(2, 2, 256, false, false);
    setParam(pl, P_OUTPUT, 1);  // something for the probe to see inside the call
    probe.csr.clear();
    block(b, 256, 0.1);
    ASSERT_FALSE(probe.csr.empty());
    for (unsigned csr : probe.csr) EXPECT_EQ(csr & (FTZ | DAZ), FTZ | DAZ);
    EXPECT_EQ(_mm_getcsr(), caller);
}

// A decaying echo would otherwise sink into subnormals in the circuits and the filters.
TEST_F(RealTime, DecayToSilenceLeavesNoSubnormalInTheOutputOrTheCircuits) {
    host::MainPorts b(2, 2, 1024, false, false);
    ev.paramValue(P_SWELL, 9.5);  // a long repeat tail
    block(b, 1024, 0.5);
    size_t subnormal = 0;
    for (int i = 0; i < 140; ++i) {  // three seconds of the tail
        block(b, 1024, 0);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t k = 0; k < 1024; ++k)
                if (std::fpclassify(b.out.sample(ch, k)) == FP_SUBNORMAL) ++subnormal;
    }
    EXPECT_EQ(subnormal, 0u);
    for (const auto* v : {&pl.core->recordCircuit.runner.state.x, &pl.core->playbackCircuit.runner.state.x})
        for (double x : *v) EXPECT_NE(std::fpclassify(x), FP_SUBNORMAL);
}

}  // namespace
