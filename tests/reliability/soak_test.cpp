// A long run at 48 kHz: random automation of every parameter, random block sizes, resets
// and reactivations, and an input that alternates between music-like noise, loud tones
// and silence. The output stays finite and bounded, memory does not grow, and the
// solver's failure count is reported.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/fixture.h"

#ifndef KORVEL_SOAK_SECONDS
#define KORVEL_SOAK_SECONDS 600
#endif

namespace {

constexpr double RATE = 48000;
constexpr uint32_t MAX_FRAMES = 2048;

// Bytes in use from the heap and from the chunks big enough to be mapped on their own.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(Soak, RandomAutomationBlocksResetsAndReactivations) {
    host::Host host;
    host::Instance inst{&FACTORY, host};
    const clap_plugin_t* p = inst.plugin;
    Plugin& pl = self(p);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0, 1);

    const auto total = static_cast<int64_t>(KORVEL_SOAK_SECONDS * RATE);
    uint64_t solverFailures = 0, activations = 0, resets = 0, blocks = 0, unusable = 0;
    double outPeak = 0;
    std::vector<size_t> heapSamples;

    auto activate = [&] {
        ASSERT_TRUE(p->activate(p, RATE, 1, MAX_FRAMES));
        p->start_processing(p);
        ++activations;
    };
    auto deactivate = [&] {
        solverFailures += pl.core->recordCircuit.runner.state.fails + pl.core->playbackCircuit.runner.state.fails;
        p->stop_processing(p);
        p->deactivate(p);
    };
    activate();

    host::MainPorts b(2, 2, MAX_FRAMES, false, false);
    host::InputEvents ev;
    // Each parameter drifts toward a target of its own, sent as a host event when it moved.
    std::array<double, PARAM_COUNT> value{}, target{};
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) value[i] = target[i] = PARAM_TABLE[i].def;
    double phase = 0;
    int inputKind = 0;
    int64_t nextActivation = static_cast<int64_t>(45 * RATE), nextHeapSample = static_cast<int64_t>(20 * RATE);

    for (int64_t done = 0; done < total;) {
        const uint32_t n = std::min<int64_t>(
            total - done, unit(rng) < 0.1 ? std::uniform_int_distribution<uint32_t>(1, 64)(rng)
                                          : std::uniform_int_distribution<uint32_t>(64, MAX_FRAMES)(rng));
        ev.clear();
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
            if (unit(rng) < 0.002) target[i] = rel::randomValue(rng, i);
            if (value[i] == target[i]) continue;
            const double span = PARAM_TABLE[i].max - PARAM_TABLE[i].min;
            value[i] = PARAM_TABLE[i].names ? target[i]
                                            : value[i] + std::clamp(target[i] - value[i], -0.02 * span, 0.02 * span);
            ev.paramValue(i, value[i], std::uniform_int_distribution<uint32_t>(0, n - 1)(rng));
        }
        if (unit(rng) < 0.01) inputKind = std::uniform_int_distribution<int>(0, 3)(rng);
        for (uint32_t k = 0; k < n; ++k) {
            double x = 0;
            if (inputKind == 1) x = 0.3 * (unit(rng) - 0.5);
            if (inputKind == 2) x = 0.9 * std::sin(phase += 2 * std::numbers::pi * 440 / RATE);
            if (inputKind == 3) x = unit(rng) < 0.001 ? 1.0 : 0.0;  // clicks
            b.in.set(0, k, x);
            b.in.set(1, k, -x * 0.5);
        }
        host::processBlock(p, n, &b.in, &b.out, &ev.list);
        ++blocks;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t k = 0; k < n; ++k) {
                const double y = b.out.sample(c, k);
                if (!rel::usable(y)) ++unusable;
                if (std::isfinite(y)) outPeak = std::max(outPeak, std::fabs(y));
            }
        done += n;

        if (unit(rng) < 0.002) {
            p->reset(p);
            ++resets;
        }
        if (done >= nextActivation) {
            deactivate();
            activate();
            nextActivation += static_cast<int64_t>(45 * RATE);
        }
        if (done >= nextHeapSample) {
            heapSamples.push_back(heapInUse());
            nextHeapSample += static_cast<int64_t>(20 * RATE);
        }
    }
    deactivate();

    std::printf(
        "soak: %.0f s of audio at 48 kHz in %llu blocks, %llu activations, %llu resets, "
        "output peak %.3g, solver failures %llu\n",
        KORVEL_SOAK_SECONDS * 1.0, static_cast<unsigned long long>(blocks),
        static_cast<unsigned long long>(activations), static_cast<unsigned long long>(resets), outPeak,
        static_cast<unsigned long long>(solverFailures));
    ::testing::Test::RecordProperty("solver_failures", static_cast<int>(solverFailures));
    EXPECT_EQ(unusable, 0u);
    // +24 dB of output gain on a saturated output stage: far below this unless the loop runs away.
    EXPECT_LT(outPeak, 100.0);
    EXPECT_EQ(solverFailures, 0u);
    // The heap in use comes back to the same level, give or take what the allocator keeps.
    if (heapSamples.size() >= 3) {
        const size_t first = heapSamples[1], last = heapSamples.back();
        std::string trace;
        for (size_t h : heapSamples) trace += " " + std::to_string(h);
        EXPECT_LT(last, first + (1u << 20)) << "heap in use every 20 s:" << trace;
    }
}

}  // namespace
