// The repeat loop on a fast drum: below the Length-of-swell threshold the repeats die away,
// above it they run away in the mid band, never on an ultrasonic or near-Nyquist squeal.
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core.h"
#include "engine/loop_threshold.h"

namespace {

// The engine's output for a 0.1 s noise burst followed by silence.
std::vector<double> burstResponse(double rate, double mains, double varispeed, double swell, double seconds) {
    korvel::Setting s;  // Repeat, playback and feedback head 2
    s.swell = swell;
    korvel::Core core;
    core.init(rate, s, mains, 0.2, varispeed);
    std::vector<double> y(static_cast<size_t>(seconds * rate));
    uint32_t seed = 1;
    for (size_t i = 0; i < y.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((seed >> 8) * (1.0 / 16777216.0) - 0.5);
        y[i] = core.step(i < 0.1 * rate ? noise : 0.0);
    }
    return y;
}

double rms(const std::vector<double>& y, double rate, double from, double to) {
    double sum = 0;
    const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    for (size_t i = a; i < b; ++i) sum += y[i] * y[i];
    return std::sqrt(sum / (b - a));
}

// Frequency of the strongest spectral line of a stretch, on a 50 Hz grid.
double strongestHz(const std::vector<double>& y, double rate, double from, double to) {
    const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    double best = 0, bestHz = 0;
    for (double f = 50; f < rate / 2; f += 50) {
        std::complex<double> sum = 0;
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI * f / rate);
        std::complex<double> w = 1;
        for (size_t i = a; i < b; ++i, w *= turn) sum += y[i] * w;
        if (std::abs(sum) > best) best = std::abs(sum), bestHz = f;
    }
    return bestHz;
}

struct Case {
    double rate, mains, varispeed;
};

const Case FAST_DRUMS[] = {{48000, 50, 1.8}, {48000, 50, 2.0}, {48000, 60, 2.0}, {96000, 60, 2.0}};

TEST(RepeatLoop, DiesAwayOneKnobStepBelowTheThreshold) {
    for (const Case& c : FAST_DRUMS) {
        const double speed = c.mains / 50 * c.varispeed;
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, drum speed " << speed);
        const std::vector<double> y =
            burstResponse(c.rate, c.mains, c.varispeed, korvel::loopThreshold(speed) - 0.1, 2.5);
        const double echoes = rms(y, c.rate, 0.1, 0.6), late = rms(y, c.rate, 2.0, 2.5);
        EXPECT_GT(echoes, 1e-3);
        EXPECT_LT(late, 0.1 * echoes);
    }
}

TEST(RepeatLoop, RunsAwayInTheMidBandOneKnobStepAboveTheThreshold) {
    for (const Case& c : FAST_DRUMS) {
        const double speed = c.mains / 50 * c.varispeed;
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, drum speed " << speed);
        const std::vector<double> y =
            burstResponse(c.rate, c.mains, c.varispeed, korvel::loopThreshold(speed) + 0.1, 2.5);
        EXPECT_GT(rms(y, c.rate, 2.0, 2.5), rms(y, c.rate, 0.1, 0.6));
        EXPECT_LT(strongestHz(y, c.rate, 2.3, 2.5), 10000);
    }
}

// Loop gain per pass at a Length-of-swell position (feedback head 2: two head spacings per
// pass), from the echo's growth between two windows of two passes each, a second apart and
// late enough that the loop's strongest frequencies dominate the repeats.
double loopGain(double mains, double varispeed, double swell) {
    const double rate = 48000;
    const double pass = 2 * (34.0 / 457.0) / (mains / 50 * varispeed);
    const double passes = std::round(1.0 / pass);
    const double first = 2.0, second = first + passes * pass;
    const std::vector<double> y = burstResponse(rate, mains, varispeed, swell, second + 2 * pass + 0.01);
    return std::pow(rms(y, rate, second, second + 2 * pass) / rms(y, rate, first, first + 2 * pass), 1.0 / passes);
}

// The knob position where the loop gain is one, by secant steps on its logarithm.
double unityGainKnob(double mains, double varispeed) {
    double a = korvel::loopThreshold(mains / 50 * varispeed) - 0.03, b = a + 0.06;
    double la = std::log(loopGain(mains, varispeed, a)), lb = std::log(loopGain(mains, varispeed, b));
    for (int k = 0; k < 4 && std::fabs(b - a) > 1e-3; ++k) {
        const double c = b - lb * (b - a) / (lb - la);
        a = b, la = lb;
        b = c, lb = std::log(loopGain(mains, varispeed, c));
    }
    return b;
}

}  // namespace

// Where the repeat loop reaches unity gain is what the tail report and the threshold table
// rest on: the solver may get faster, but this position must stay within 0.01 of a knob of
// where this measure put it when the precision contract was set.
TEST(RepeatLoop, UnityGainStaysWhereItWasMeasured) {
    struct Case {
        double mains, varispeed, knob;
    } cases[] = {{50, 1.0, 0.925}, {60, 2.0, 0.184}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drum speed " << c.mains / 50 * c.varispeed);
        EXPECT_NEAR(unityGainKnob(c.mains, c.varispeed), c.knob, 0.01);
    }
}
