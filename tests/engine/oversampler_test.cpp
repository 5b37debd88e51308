// The half-band stages around the circuits: how many a rate needs, and that they delay the
// audio band by the latency the plug-in reports, with unity gain.
#include "engine/oversampler.h"

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

namespace {

TEST(Oversampler, TakesTheFewestStagesThatReach88Kilohertz) {
    struct Case {
        double engineRate;
        int stages;
    } cases[] = {{96000, 0}, {88000, 0}, {48000, 1}, {44100, 1}, {43999, 2}, {22050, 2}, {8000, 4}, {1000, 7}, {1, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(korvel::Oversampler::stagesFor(c.engineRate, 88000), c.stages) << c.engineRate;
}

TEST(Oversampler, DelaysTheAudioBandByItsLatencyAtUnityGain) {
    for (int stages = 0; stages <= korvel::Oversampler::MAX_STAGES; ++stages) {
        SCOPED_TRACE(stages);
        korvel::Oversampler o;
        o.stages = stages;
        // Response to an impulse at a low and at a high audio frequency (of the engine rate).
        const double lowF = 0.005, highF = 0.2;
        std::complex<double> low = 0, high = 0;
        for (int n = 0; n < 4096; ++n) {
            double buf[korvel::Oversampler::MAX_FACTOR];
            o.upsample(n == 0 ? 1.0 : 0.0, buf);
            const double y = o.downsample(buf);
            low += y * std::polar(1.0, -2 * M_PI * lowF * n);
            high += y * std::polar(1.0, -2 * M_PI * highF * n);
        }
        const double delay = -std::arg(low) / (2 * M_PI * lowF);
        EXPECT_NEAR(delay, o.latency(), 0.5);
        EXPECT_NEAR(std::abs(low), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(high), 1.0, 1e-6);
    }
}

}  // namespace
