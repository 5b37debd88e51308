// The conversion around the engine for hosts at 2 or 4 times its rate: which factor a rate
// takes, and that an engine that passes its input on comes out delayed by the latency the
// plug-in reports, with unity gain through the audio band.
#include "engine/host_rate.h"

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

namespace {

TEST(HostRateConverter, TakesTheFactorThatKeepsTheEngineAt88KilohertzOrMore) {
    struct Case {
        double hostRate;
        int factor;
    } cases[] = {{48000, 1}, {176399, 1}, {176400, 2}, {192000, 2}, {352799, 2}, {352800, 4}, {768000, 4}, {NAN, 1}};
    for (const Case& c : cases) EXPECT_EQ(korvel::HostRateConverter::factorFor(c.hostRate), c.factor) << c.hostRate;
}

// Gain and delay (in host samples) of a steady sine at f cycles per host sample, passed through
// the conversion by an engine that returns its input; counts the engine steps.
struct SineThrough {
    double gain, delay;
    int engineSteps;
};

SineThrough sineThrough(int factor, double f) {
    korvel::HostRateConverter c;
    c.factor = factor;
    int engineSteps = 0;
    const auto passOn = [&](double e) noexcept {
        ++engineSteps;
        return e;
    };
    const int settle = 4096, n = 64 * int(std::lround(1 / f));
    double si = 0, co = 0;
    for (int i = 0; i < settle + n; ++i) {
        const double y = c.run(std::sin(2 * M_PI * f * i), passOn);
        if (i < settle) continue;
        si += y * std::sin(2 * M_PI * f * i);
        co += y * std::cos(2 * M_PI * f * i);
    }
    return {2 * std::hypot(si, co) / n, std::atan2(-co, si) / (2 * M_PI * f), engineSteps};
}

TEST(HostRateConverter, DelaysTheAudioBandByItsLatencyAtUnityGain) {
    for (int factor : {2, 4}) {
        SCOPED_TRACE(factor);
        korvel::HostRateConverter c;
        c.factor = factor;
        const SineThrough low = sineThrough(factor, 1.0 / 500), high = sineThrough(factor, 0.2 / factor);
        EXPECT_EQ(low.engineSteps * factor, 4096 + 64 * 500);
        EXPECT_NEAR(low.delay, c.latency(), 0.5);
        EXPECT_NEAR(low.gain, 1.0, 1e-6);
        EXPECT_NEAR(high.gain, 1.0, 1e-4);
    }
}

}  // namespace
