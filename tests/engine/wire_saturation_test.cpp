// The wire's saturation at four times the drum rate: its tanh, and what its filters do to
// the signals that stay below the saturation.
#include "engine/wire_saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

namespace {

TEST(WireSaturation, FastTanhIsTanhToTwelveDigits) {
    double worst = 0;
    for (double u = 1e-9; u < 30; u *= 1.001) {
        worst = std::fmax(worst, std::fabs(korvel::fastTanh(u) / std::tanh(u) - 1));
        ASSERT_EQ(korvel::fastTanh(-u), -korvel::fastTanh(u)) << u;
    }
    EXPECT_LT(worst, 2e-12);
    EXPECT_EQ(korvel::fastTanh(0.0), 0.0);
    EXPECT_EQ(korvel::fastTanh(1e300), 1.0);
    EXPECT_TRUE(std::isnan(korvel::fastTanh(std::nan(""))));
}

TEST(WireSaturation, PairedTanhRepeatsTheScalarBitForBit) {
    for (double u = -12; u < 12; u += 0.0137) {
        double a = u, b = 0.61 * u - 0.3;
        korvel::fastTanhPair(a, b);
        const double x = korvel::fastTanh(u), y = korvel::fastTanh(0.61 * u - 0.3);
        ASSERT_EQ(std::memcmp(&a, &x, sizeof a), 0) << u;
        ASSERT_EQ(std::memcmp(&b, &y, sizeof b), 0) << u;
    }
}

// Far below the saturation level the filters pass the audio band with unity gain, delayed by
// what delay() says, so the heads can make up for it.
TEST(WireSaturation, SmallSignalsPassWithUnityGainAndTheStatedDelay) {
    for (double f : {0.002, 0.01, 0.1}) {  // cycles per drum sample
        SCOPED_TRACE(f);
        korvel::WireSaturation w;
        std::complex<double> sum = 0;
        const int settle = 2000, n = 20000;
        for (int i = 0; i < settle + n; ++i) {
            const double y = w.run(1e-6 * std::sin(2 * M_PI * f * i), 1.0) / 1e-6;
            if (i >= settle) sum += y * std::polar(1.0, -2 * M_PI * f * i);
        }
        const std::complex<double> h = sum * (2.0 / n) * std::complex<double>(0, 1);
        EXPECT_NEAR(std::abs(h), 1.0, 1e-6);
        if (f < 0.05) {
            EXPECT_NEAR(-std::arg(h) / (2 * M_PI * f), korvel::WireSaturation::delay(), 0.01);
        }
    }
}

// A tone driven deep into the saturation keeps the fundamental the plain saturation gives it:
// the filters take away what lies above the band, not level.
TEST(WireSaturation, HotToneKeepsThePlainSaturationsFundamental) {
    korvel::WireSaturation w;
    const double f = 0.01, level = 2.0;
    std::complex<double> banded = 0, plain = 0;
    const int settle = 2000, n = 20000;
    for (int i = 0; i < settle + n; ++i) {
        const double x = 50 * std::sin(2 * M_PI * f * i);
        const double y = w.run(x, level);
        if (i < settle) continue;
        banded += y * std::polar(1.0, -2 * M_PI * f * i);
        plain += level * std::tanh(x / level) * std::polar(1.0, -2 * M_PI * f * i);
    }
    EXPECT_NEAR(std::abs(banded) / std::abs(plain), 1.0, 1e-3);
}

}  // namespace
