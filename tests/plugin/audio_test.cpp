// The echo as a host hears it: the loaded .clap activated at real rates and fed audio.
#include <chrono>
#include <cmath>
#include <cstring>

#include "tests/plugin/render.h"

namespace {

// The value is 74.398 ms, which is also head 1's default position in the parameter table. The four
// heads sit at one to four times this spacing, so every delay expected below is a whole multiple
// of it.
constexpr double UNIT_S = 34.0 / 457.0;  // one head spacing at 50 Hz

struct AudioTest : PluginTest {
    uint32_t latency() { return ext<clap_plugin_latency_t>("clap.latency")->get(p); }
    // The list is flushed in the order given, so a later entry for the same id overrides an
    // earlier one. EachPlaybackHeadAloneGivesItsOwnDelay leans on this.
    void set(std::initializer_list<std::pair<clap_id, double>> values) {
        host::InputEvents ev;
        for (auto [id, v] : values) ev.paramValue(id, v);
        inst.params->flush(p, &ev.list, nullptr);
    }
    // A refused activation returns before start_processing, so a false result means that
    // processing was not started either.
    bool activate(double rate, uint32_t maxFrames = 256) {
        if (!p->activate(p, rate, 1, maxFrames)) return false;
        return p->start_processing(p);
    }
};

}  // namespace

TEST_F(AudioTest, ActivatesAtEveryCommonRateWithItsLatency) {
    struct Case {
        double rate;
        uint32_t latency;
    } cases[] = {{44100, 3}, {48000, 3}, {88000, 0}, {96000, 0}, {176400, 8}, {192000, 8}, {384000, 22}};
    for (const Case& c : cases) {
        ASSERT_TRUE(activate(c.rate)) << c.rate;
        // Latency depends on the rate and does not grow steadily with it, so it is read while this
        // rate is active: 3 samples at 48 kHz, 0 at 96 kHz, 8 at 192 kHz.
        EXPECT_EQ(latency(), c.latency) << c.rate;
        const Render r = render(inst, burst(c.rate, 0.2));
        // Even 22 samples at 384 kHz are under 0.06 ms, and the default head answers at 149 ms, so
        // the first 20 ms can hold nothing but the dry signal.
        EXPECT_GT(peak(r.left, c.rate, 0, 0.02), 0.1) << c.rate;  // the dry burst comes through
        p->stop_processing(p);
        p->deactivate(p);
    }
    // After the last deactivation the answer falls back from 22 to 3, the value given without an
    // engine.
    EXPECT_EQ(latency(), 3u);
}

// By default head 2 alone is switched on, for playback (7) and feedback (11), so clearing those
// two turns every head off.
TEST_F(AudioTest, DryPathAloneHasUnityGainAtOneKilohertz) {
    set({{5, 0}, {7, 0}, {11, 0}});  // Echo, every head button off
    ASSERT_TRUE(activate(48000));
    const double rate = 48000;
    const double a = std::pow(10.0, -20.0 / 20);
    const Render r = render(inst, sine(rate, 1.0, 1000, a));
    // A sine of amplitude 0.1 has an RMS of 0.0707, and a ratio of 1 to that reads 0 dB. Measuring
    // from 0.5 s leaves the start-up out, and 0.01 dB allows about 0.1 % of level error.
    const double gainDb = 20 * std::log10(rms(r.left, rate, 0.5, 1.0) / (a / std::sqrt(2.0)));
    EXPECT_NEAR(gainDb, 0.0, 0.01);
}

TEST_F(AudioTest, FirstEchoArrivesAfterTwoHeadSpacings) {
    for (bool sixty : {false, true}) {
        SCOPED_TRACE(sixty ? "60 Hz" : "50 Hz");
        set({{16, sixty ? 1.0 : 0.0}});
        const double rate = 48000;
        ASSERT_TRUE(activate(rate));
        const Render r = render(inst, burst(rate, 0.4));
        // The burst does not peak at its first sample, so its own peak time is taken off below,
        // along with the latency. What remains is the drum's delay.
        const double inPeak = peakTime(burst(rate, 0.4), rate, 0, 0.01);
        const double lat = latency() / rate;
        // The drum turns 60/50 times faster on 60 Hz mains, which shortens 148.8 ms to 124.0 ms.
        const double want = 2 * UNIT_S * (sixty ? 50.0 / 60 : 1.0);
        EXPECT_NEAR(peakTime(r.left, rate, 0.05, 0.3) - lat - inPeak, want, 0.001);
        p->deactivate(p);
    }
}

TEST_F(AudioTest, EachPlaybackHeadAloneGivesItsOwnDelay) {
    const double rate = 48000;
    // Parameter 6 + k is playback head k + 1. Its entry stands last in the list, after the one
    // that clears it, and so wins.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        set({{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {clap_id(6 + k), 1}});
        ASSERT_TRUE(activate(rate));
        const std::vector<double> in = burst(rate, 0.45);
        const Render r = render(inst, in);
        const double want = (k + 1) * UNIT_S;
        // The search starts at 40 ms to pass over the dry burst and still catch head 1 at 74 ms.
        // It ends at 450 ms, well after head 4 at 298 ms.
        const double t = peakTime(r.left, rate, 0.04, 0.45) - latency() / rate - peakTime(in, rate, 0, 0.01);
        EXPECT_NEAR(t, want, 0.001);
        p->deactivate(p);
    }
}

TEST_F(AudioTest, OutputGainScalesExactlyAndChannelsAreIdentical) {
    const double rate = 48000;
    const std::vector<double> in = burst(rate, 0.3);
    ASSERT_TRUE(activate(rate));
    const Render plain = render(inst, in);
    p->deactivate(p);
    set({{15, -12}});
    ASSERT_TRUE(activate(rate));
    // The last argument asks for 64-bit buffers, so this render covers the gain and the double
    // path together.
    const Render quiet = render(inst, in, 256, true);
    const double g = std::pow(10.0, -12.0 / 20);
    double maxErr = 0;
    // Comparing sample by sample from index 0 works because the gain was set before activation: a
    // ramp towards -12 dB at the start would show up as an error.
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(plain.left[i], plain.right[i]);
        ASSERT_EQ(quiet.left[i], quiet.right[i]);
        // 64-bit buffers carry the float result: converting back to float is exact.
        ASSERT_EQ(static_cast<double>(static_cast<float>(quiet.left[i])), quiet.left[i]);
        maxErr = std::max(maxErr, std::fabs(quiet.left[i] - plain.left[i] * g));
    }
    EXPECT_LT(maxErr, 1e-7);  // float rounding of the two results only
    // Two silent renders would pass all the comparisons above, so the echo at 149 ms must be
    // there.
    EXPECT_GT(peak(plain.left, rate, 0.1, 0.2), 0.05);
}

// Both runs announce 4096 frames, so just the block length differs. The 24000 samples are 375
// blocks of 64 but no whole number of 4096. Exact equality also needs each activation to start
// from the same state.
TEST_F(AudioTest, BlockSizeDoesNotChangeTheSound) {
    const double rate = 96000;
    const std::vector<double> in = burst(rate, 0.25);
    ASSERT_TRUE(activate(rate, 4096));
    const Render a = render(inst, in, 64);
    p->deactivate(p);
    ASSERT_TRUE(activate(rate, 4096));
    const Render b = render(inst, in, 4096);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(a.left[i], b.left[i]) << i;
}

TEST_F(AudioTest, NonFiniteInputSamplesAreSilenced) {
    const double rate = 48000;
    ASSERT_TRUE(activate(rate));
    std::vector<double> in = burst(rate, 0.5);
    // The three bad samples fall at 21, 42 and 63 ms, before the first echo. A NaN that got into
    // the feedback loop would keep coming back, so the whole output is checked.
    in[1000] = NAN;
    in[2000] = INFINITY;
    in[3000] = -INFINITY;
    const Render r = render(inst, in);
    for (double v : r.left) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(peak(r.left, rate, 0.12, 0.2), 0.05);  // the echo still sounds
}

// A host that sends 8192 frames after announcing 64 must still get its echo, so buffers sized from
// the announced maximum cannot be assumed to hold a whole block.
TEST_F(AudioTest, LongerBlockThanAnnouncedStillSounds) {
    const double rate = 48000;
    ASSERT_TRUE(activate(rate, 64));
    const Render r = render(inst, burst(rate, 0.3), 8192);
    EXPECT_GT(peak(r.left, rate, 0.12, 0.2), 0.05);
}

// Above twice the highest rate hosts use, the drum and the warm-up would grow for minutes
// and gigabytes: such a rate fails at once, and 768 kHz and fractional rates still work.
TEST_F(AudioTest, AbsurdRatesFailAtOnceAndHighOnesStillWork) {
    struct Case {
        double rate;
        bool works;
    };
    // The limit itself is allowed: 1536000 works and half a hertz more fails. 1.7e308 lies close
    // to the largest double, where further arithmetic can overflow to infinity.
    for (const Case& c : {Case{1536000.5, false}, Case{1e9, false}, Case{1.7e308, false}, Case{768000, true},
                          Case{1536000, true}, Case{22050.5, true}}) {
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(p->activate(p, c.rate, 1, 256), c.works) << c.rate;
        if (c.works) {
            // The cast drops the fraction, so 0.01 s at 22050.5 Hz is 220 samples, not 220.505.
            EXPECT_EQ(render(inst, burst(c.rate, 0.01)).left.size(), static_cast<size_t>(0.01 * c.rate)) << c.rate;
            p->deactivate(p);
        } else {
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100)) << c.rate;
            EXPECT_EQ(latency(), 3u) << "no engine";
        }
    }
}

TEST_F(AudioTest, FailedActivationLeavesNoEngine) {
    // Rates no drum can be sized for, and rates that are no rates.
    EXPECT_FALSE(p->activate(p, 1e15, 1, 256));
    EXPECT_FALSE(p->activate(p, 0, 1, 256));
    EXPECT_FALSE(p->activate(p, NAN, 1, 256));
    EXPECT_EQ(latency(), 3u);
    host::AudioPort in(2, 64, false), out(2, 64, false);
    // Filling the output with ones first shows that process writes silence without an engine,
    // instead of leaving the buffer as it was.
    out.fill(1);
    inst.process(64, &in, &out);
    EXPECT_EQ(out.sample(0, 10), 0.0);
    ASSERT_TRUE(activate(96000));  // and a good activation afterwards works
    // Zero differs from the 3 reported without an engine, so this also proves that the new engine
    // is in place.
    EXPECT_EQ(latency(), 0u);
}
