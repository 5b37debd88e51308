// The tail reported for the repeat loop must cover the repeats of the heads actually feeding
// back, with what reaches the feedback bus across the other heads' buttons: near its threshold
// such a loop rings for minutes, or runs away, where feedback head 2 alone would die out.
#include "engine/echo_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core.h"
#include "engine/loop_gain.h"
#include "engine/loop_threshold.h"

namespace {

const std::array<double, 4> HEADS_MS{74.4, 148.8, 223.2, 297.6};

// The engine's output level (dBFS, peak) over the last half second of `seconds` after a 0.3 s
// noise burst at -6 dBFS.
double levelAfter(const korvel::Setting& s, double seconds) {
    const double rate = 48000;
    korvel::Core core;
    core.init(rate, s, 50, 0.2, 1);
    uint32_t seed = 1;
    double top = 0;
    const long n = static_cast<long>(seconds * rate);
    for (long i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((seed >> 8) * (1.0 / 16777216.0) - 0.5);
        const double y = core.step(i < 0.3 * rate ? noise : 0.0);
        if (i >= n - rate / 2) top = std::fmax(top, std::fabs(y));
    }
    return 20 * std::log10(top + 1e-30);
}

TEST(EchoTail, CoversTheRingOfTheHeadsFeedingBack) {
    struct Case {
        const char* what;
        std::array<uint8_t, 4> play, feedback;
        double swell;
    } cases[] = {
        // Near the threshold of feedback head 2 alone the other heads, across the playback bus,
        // keep the loop ringing at -65 dBFS for minutes.
        {"all playback heads, feedback head 2, Length 8.5", {1, 1, 1, 1}, {0, 1, 0, 0}, 0.85},
        // Two feedback heads whose repeats meet: the loop runs away.
        {"feedback heads 1 and 4, Length 8", {0, 1, 0, 0}, {1, 0, 0, 1}, 0.8},
        {"all playback heads, feedback head 2, Length 7", {1, 1, 1, 1}, {0, 1, 0, 0}, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korvel::Setting s;
        s.play = c.play;
        s.feedback = c.feedback;
        s.swell = c.swell;
        const double tail = korvel::echoTailSeconds(s, 50, 1, HEADS_MS);
        // Either the loop may sustain itself, or the echo has died away when the tail ends.
        if (std::isfinite(tail)) {
            EXPECT_LT(levelAfter(s, 0.3 + tail), -90);
        }
    }
}

// The rule of the threshold table, for feedback head 2 alone, stands wherever it covers the loop.
TEST(EchoTail, DefaultButtonsKeepTheThresholdRule) {
    korvel::Setting s;
    EXPECT_NEAR(korvel::echoTailSeconds(s, 50, 1, HEADS_MS), std::pow(0.5 / 0.87, 3) * 30 + 0.4, 1e-9);
    s.swell = 0.87;
    EXPECT_TRUE(std::isinf(korvel::echoTailSeconds(s, 50, 1, HEADS_MS)));
    s.swell = 0.8699;
    EXPECT_TRUE(std::isfinite(korvel::echoTailSeconds(s, 50, 1, HEADS_MS)));
    s.mode = 0;
    EXPECT_NEAR(korvel::echoTailSeconds(s, 50, 1, HEADS_MS), 0.4, 1e-12);
}

// The loop gains the tail rests on: the reference loop has unity gain at its threshold, the
// feedback bus's share moves with the buttons, and Echo has no loop at all.
TEST(LoopGain, SharesFollowTheButtonsAndTheKnob) {
    const double unity = korvel::loopThreshold(1.0) - 0.02;
    const auto total = [&](const korvel::Setting& s) {
        const std::array<double, 4> g = korvel::headLoopGains(s, unity, 1.0);
        return g[0] + g[1] + g[2] + g[3];
    };
    korvel::Setting s;
    s.swell = unity;
    EXPECT_NEAR(total(s), 1.0, 1e-9);
    s.swell = 0.5;
    const double alone = total(s);
    EXPECT_LT(alone, 0.7);
    s.play = {1, 1, 1, 1};
    EXPECT_GT(total(s), 1.04 * alone);  // the other heads reach the feedback bus across the playback bus
    s.mode = 0;
    EXPECT_LT(total(s), 1e-4);
}

}  // namespace
