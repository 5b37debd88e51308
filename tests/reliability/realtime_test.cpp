// Real-time safety of the audio thread: whatever the host sends, and whatever the editor and
// the main thread do meanwhile, a process call allocates nothing, frees nothing and takes no
// lock or wait. Counted on the thread that processes, every malloc-family call and free (where
// no sanitizer owns them) and every lock. The calls run with flush-to-zero and
// denormals-are-zero, which they hand back as they found them.
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instance/builtin_presets.h"
#include "plugin/events.h"
#include "plugin/params_ext.h"
#include "tests/common/real_time.h"
#include "tests/reliability/fixture.h"

namespace {

constexpr unsigned FTZ = 0x8000, DAZ = 0x0040;
// What the host announces as its longest block: a host may, and must then not see the first
// long block allocate.
constexpr uint32_t ANNOUNCED = 65536;

// Output events that note the floating-point mode the plug-in runs in when it pushes.
struct ModeProbe {
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t*) {
                                  auto* self = static_cast<ModeProbe*>(l->ctx);
                                  if (self->csr.size() < self->csr.capacity()) self->csr.push_back(_mm_getcsr());
                                  return true;
                              }};
    std::vector<unsigned> csr;
};

using Counts = korvel::test::ThreadCounts;
using korvel::test::counted;

struct RealTime : ::testing::Test {
    host::Host host;
    host::Instance inst{&FACTORY, host};
    const clap_plugin_t* p = inst.plugin;
    Plugin& pl = self(p);
    host::InputEvents ev;
    ModeProbe probe;
    std::mt19937 rng{11};

    void SetUp() override {
        if (!korvel::test::lockCountingWorks()) GTEST_SKIP() << "lock counting is not available in this build";
        ASSERT_TRUE(p->activate(p, 48000, 1, ANNOUNCED));
        p->start_processing(p);
        probe.csr.reserve(1 << 16);
        host::MainPorts b(2, 2, 256, false, false);
        for (int i = 0; i < 60; ++i) block(b, 256, 0.2);  // glides settled, first-use tables built
    }

    // One process call with noise of the given amplitude; counts only what the call does.
    void block(host::MainPorts& b, uint32_t frames, double amp, Counts* c = nullptr) {
        std::uniform_real_distribution<double> u(-amp, amp);
        for (uint32_t ch = 0; ch < b.in.buffer.channel_count; ++ch)
            for (uint32_t i = 0; i < frames; ++i) b.in.set(ch, i, amp ? u(rng) : 0.0);
        const Counts k = counted([&] { host::processBlock(p, frames, &b.in, &b.out, &ev.list, &probe.list); });
        ev.clear();
        if (c) c->add(k);
    }
};

struct Case {
    std::string name;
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

// A parameter swept end to end and back by the host, one new value per block of 64 frames, as
// automation arrives: every knob that moves a circuit, every switch, every drum control.
Case sweep(clap_id id) {
    return {std::string("sweep of ") + PARAM_TABLE[id].name, [id](RealTime& t, Counts& c) {
                host::MainPorts b(2, 2, 64, false, false);
                const ParamDesc& d = PARAM_TABLE[id];
                const int steps = d.names ? 2 * d.count : 48;
                for (int k = 0; k <= 2 * steps; ++k) {
                    const double x = k <= steps ? double(k) / steps : double(2 * steps - k) / steps;
                    t.ev.paramValue(id, d.names ? std::round(x * (d.count - 1)) : d.min + x * (d.max - d.min));
                    t.block(b, 64, 0.1, &c);
                }
                for (int i = 0; i < 40; ++i) t.block(b, 64, 0.1, &c);  // the glide back to the end
            }};
}

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"steady",
         [](RealTime& t, Counts& c) {
             host::MainPorts b(2, 2, 256, false, false);
             for (int i = 0; i < 20; ++i) t.block(b, 256, 0.1, &c);
         }},
        param("level low", P_LEVEL, 20),
        param("level high", P_LEVEL, 2000),
        param("output down", P_OUTPUT, -24),
        param("mains 60 Hz", P_MAINS, 1),
        param("head link", P_LINK, 1),
        param("mode jump", P_MODE, 0),
        param("input jump", P_INPUT, 9),
    };
    for (clap_id id = 0; id < PARAM_COUNT; ++id) all.push_back(sweep(id));
    all.push_back({"every parameter at once, a new value each block", [](RealTime& t, Counts& c) {
                       host::MainPorts b(2, 2, 64, false, false);
                       for (int k = 0; k < 200; ++k) {
                           for (clap_id id = 0; id < PARAM_COUNT; ++id)
                               t.ev.paramValue(id, rel::randomValue(t.rng, id));
                           t.block(b, 64, 0.1, &c);
                       }
                   }});
    const std::vector<Case> more = {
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
             c.add(counted([&] { par_flush(t.p, &t.ev.list, &t.probe.list); }));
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
        {"blocks of 1 to 65536 frames, and longer than announced",
         [](RealTime& t, Counts& c) {
             host::MainPorts b(2, 2, 2 * ANNOUNCED, false, false);
             for (uint32_t n : {1u, 2u, 31u, 33u, 100u, 1023u, 1024u, 1025u, 4097u, 65535u, ANNOUNCED, 2 * ANNOUNCED}) {
                 t.block(b, n, 0.1, &c);
                 for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(rel::usable(b.out.sample(0, i))) << n << " at " << i;
             }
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
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST_F(RealTime, NoAllocationFreeOrLockWhateverTheHostSends) {
    if (!korvel::test::countsMalloc()) std::printf("(this build counts operator new and delete only)\n");
    for (const Case& k : cases()) {
        Counts c;
        k.run(*this, c);
        EXPECT_REAL_TIME(c, k.name);
        EXPECT_GT(c.calls, 0) << k.name;
    }
}

// The host's main thread at work while the audio thread processes: the editor's knobs dragged
// through every parameter, states loaded, a preset loaded. Only the audio thread is counted.
TEST_F(RealTime, NoAllocationFreeOrLockWhileTheMainThreadWorks) {
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    Counts audio;
    std::thread audioThread([&] {
        host::MainPorts b(2, 2, 64, false, false);
        host::OutputEvents out;
        for (uint32_t i = 0; i < 64; ++i) b.in.set(0, i, 0.1 * std::sin(i * 0.3));
        while (!stop.load()) {
            audio.add(counted([&] { host::processBlock(p, 64, &b.in, &b.out, nullptr, &probe.list); }));
            blocks.fetch_add(1);
        }
    });
    const auto atLeastBlocks = [&](long n) {
        const long target = blocks.load() + n;
        while (blocks.load() < target) std::this_thread::yield();
    };
    // Drags: a gesture per parameter, a hundred values through its range.
    for (int32_t id = 0; id < static_cast<int32_t>(PARAM_COUNT); ++id) {
        const ParamDesc& d = PARAM_TABLE[id];
        gesture(pl, id, true);
        for (int k = 0; k <= 100; ++k) setParam(pl, id, d.min + (d.max - d.min) * (k % 2 ? k : 100 - k) / 100.0);
        gesture(pl, id, false);
        atLeastBlocks(2);
    }
    const auto* state = inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    for (int k = 0; k < 20; ++k) {
        std::string text;
        for (clap_id id = 0; id < PARAM_COUNT; ++id)
            text += std::to_string(id) + "=" + std::to_string(rel::randomValue(rng, id)) + "\n";
        host::IStream in(text);
        EXPECT_TRUE(state->load(p, &in.stream));
        atLeastBlocks(2);
    }
    const auto* presets = inst.ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, BUILTIN_PRESETS[0].key));
    atLeastBlocks(20);
    stop.store(true);
    audioThread.join();
    EXPECT_REAL_TIME(audio, "the audio thread");
    EXPECT_GT(audio.calls, 100);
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
