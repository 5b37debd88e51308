// The audio loop's bookkeeping, on an in-process instance whose record the tests can read.
#include <cmath>

#include "instance/audio_loop.h"
#include "plugin/plugin.h"
#include "plugin/entry.h"
#include "tests/common/alloc_count.h"
#include "tests/plugin/render.h"

namespace {

struct Loop : ::testing::Test {
    host::Host host;
    host::Instance inst{&FACTORY, host};
    const clap_plugin_t* p = inst.plugin;
    Plugin& pl = self(p);
    host::AudioPort in{2, 4096, false}, out{2, 4096, false};
    host::InputEvents events;

    void activate(double rate) {
        ASSERT_TRUE(p->activate(p, rate, 1, 4096));
        p->start_processing(p);
    }
    // One block of a constant input value (or of what `in` already holds when keep is set).
    void block(uint32_t frames, double value = 0, bool keep = false) {
        if (!keep) in.fill(value);
        host::processBlock(p, frames, &in, &out, &events.list);
        events.clear();
    }
    uint64_t compiles() const {
        const korvel::Core& c = *pl.core;
        return c.recordCircuit.compiler.fullCompiles + c.recordCircuit.compiler.rankOneCompiles;
    }
    double outPeak(uint32_t frames) const {
        double m = 0;
        for (uint32_t i = 0; i < frames; ++i) m = std::max(m, std::fabs(out.sample(0, i)));
        return m;
    }
};

}  // namespace

TEST(UpdateChunk, LengthFollowsTheRate) {
    EXPECT_EQ(updateChunkLength(44100), 32);
    EXPECT_EQ(updateChunkLength(48000), 32);
    EXPECT_EQ(updateChunkLength(96000), 64);
    EXPECT_EQ(updateChunkLength(192000), 128);
    EXPECT_EQ(updateChunkLength(1000), 32);
}

TEST_F(Loop, ContinuousSettingsGlideOneStepPerChunkAndSwitchesJump) {
    activate(48000);
    block(256);
    const uint64_t before = compiles();
    events.paramValue(0, 10);  // Input 2.5 -> 10: 0.25 -> 1.0 in 75 steps
    events.paramValue(5, 2);   // Mode Repeat -> Swell
    block(100);                // chunks of 32, 32, 32 and 4 frames
    EXPECT_EQ(pl.cur.mode, 2u);
    EXPECT_NEAR(pl.cur.input, 0.29, 1e-12);
    EXPECT_EQ(compiles() - before, 0u);  // the circuit follows each step without a compile
    EXPECT_TRUE(pl.core->recordCircuit.runner.variable.moving());
    for (int i = 0; i < 30; ++i) block(32);
    EXPECT_NEAR(pl.cur.input, 0.59, 1e-9);
    for (int i = 0; i < 60; ++i) block(32);
    EXPECT_EQ(pl.cur.input, 1.0);
    EXPECT_EQ(compiles() - before, 0u);
    for (int i = 0; i < 10; ++i) block(512);  // still for a tenth of a second: compiled at 1.0, once
    EXPECT_EQ(compiles() - before, 1u);
    EXPECT_FALSE(pl.core->recordCircuit.runner.variable.active());
    const uint64_t settled = compiles();
    block(512);
    EXPECT_EQ(compiles(), settled);  // a knob that stands still costs nothing
    EXPECT_EQ(pl.core->setting.input, 1.0);
}

TEST_F(Loop, SteadyStateProcessingAllocatesNothing) {
    activate(48000);
    for (int i = 0; i < 40; ++i) block(256, i % 2 ? 0.2 : -0.2);  // settle the glides and warm the caches
    const long before = korvel::test::allocations();
    for (int i = 0; i < 200; ++i) block(256, std::sin(i * 0.3) * 0.3);
    EXPECT_EQ(korvel::test::allocations() - before, 0);
}

TEST_F(Loop, LongSilenceBypassesTheEngineUntilSoundReturns) {
    events.paramValue(5, 0);  // Echo: nothing keeps sounding by itself
    activate(48000);
    const int64_t needed = static_cast<int64_t>((pl.core->drum.revTime + 2.0) * 48000);
    int64_t silent = 0;
    while (!pl.idle.load() && silent < 10 * 48000) {
        block(480);
        silent += 480;
    }
    ASSERT_TRUE(pl.idle.load());
    EXPECT_EQ(silent, (needed + 479) / 480 * 480);  // revTime + 2 s, to the block
    EXPECT_EQ(pl.cpuLoad.load(), 0.0);
    const uint64_t compilesIdle = compiles();
    out.fill(1);
    block(480);
    EXPECT_EQ(outPeak(480), 0.0);
    EXPECT_EQ(pl.eyeLevel.load(), 0.0);
    EXPECT_EQ(compiles(), compilesIdle);

    in.fill(0);
    in.set(0, 200, 2e-6);  // mean of the two channels: 1e-6, the wake-up threshold
    block(480, 0, true);
    EXPECT_FALSE(pl.idle.load());
    EXPECT_GT(pl.cpuLoad.load(), 0.0);
}

TEST_F(Loop, ParameterChangeWakesTheBypass) {
    activate(48000);
    for (int i = 0; i < 400 && !pl.idle.load(); ++i) block(480);
    ASSERT_TRUE(pl.idle.load());
    events.paramValue(2, 9);
    block(64);
    EXPECT_FALSE(pl.idle.load());
}

TEST_F(Loop, ResetClearsTheDrumAndNothingElse) {
    const std::vector<double> b = burst(48000, 0.01);
    auto echoAfter = [&](bool reset) {
        activate(48000);
        for (size_t i = 0; i < b.size(); ++i) in.set(0, i, b[i]), in.set(1, i, b[i]);
        block(static_cast<uint32_t>(b.size()), 0, true);
        const korvel::Setting cur = pl.cur;
        const double fb = pl.core->feedbackGrid;
        if (reset) p->reset(p);
        EXPECT_EQ(pl.core->feedbackGrid, fb);  // nothing happens until the next block
        double echo = 0;
        for (int i = 0; i < 40; ++i) {
            block(256);
            echo = std::max(echo, outPeak(256));
        }
        EXPECT_EQ(pl.cur.input, cur.input);
        EXPECT_EQ(pl.cur.mode, cur.mode);
        p->deactivate(p);
        return echo;
    };
    const double kept = echoAfter(false);
    const double wiped = echoAfter(true);
    EXPECT_GT(kept, 0.05);
    // Only what the record circuit still held after the reset reaches the wire.
    EXPECT_LT(wiped, 0.05 * kept);
}

TEST_F(Loop, PoisonedEngineRecoversWithinABlock) {
    activate(48000);
    block(256, 0.1);
    pl.core->recordCircuit.runner.state.x[0] = NAN;
    pl.core->feedbackGrid = NAN;
    block(256, 0.1);
    EXPECT_TRUE(pl.core->finite());
    block(256, 0.1);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(out.sample(0, i)));
    const std::vector<double> b = burst(48000, 0.3);
    double echo = 0;
    for (size_t start = 0; start < b.size(); start += 256) {
        for (uint32_t i = 0; i < 256; ++i) {
            const double v = start + i < b.size() ? b[start + i] : 0;
            in.set(0, i, v);
            in.set(1, i, v);
        }
        block(256, 0, true);
        if (start > 0.12 * 48000) echo = std::max(echo, outPeak(256));
    }
    EXPECT_GT(echo, 0.05);  // and it echoes again
}

TEST_F(Loop, OutputThatOverflowsSinglePrecisionIsWrittenAsZero) {
    activate(48000);
    pl.core->outNorm = 1e300;  // a double result far beyond the float range
    block(256, 0.3);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(out.sample(0, i), 0.0);
}
