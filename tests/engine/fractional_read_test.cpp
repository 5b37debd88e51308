// Reading between samples: exact on the samples, and close to an exact delay across the band
// whatever the fraction, so flutter sweeping the fraction throws no sidebands.
#include "engine/fractional_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

TEST(FractionalRead, OnTheSamplesItReadsThemExactly) {
    const float s[korvel::FRACTIONAL_READ_TAPS] = {0.3f, -1.2f, 0.7f, 0.25f, -0.5f, 2.0f, 0.1f, -0.9f};
    EXPECT_NEAR(korvel::readBetween(s, 0.0), 0.25, 1e-12);
    EXPECT_NEAR(korvel::readBetween(s, 1.0), -0.5, 1e-12);
}

TEST(FractionalRead, ErrorAgainstAnExactDelayStaysSmallAcrossTheBand) {
    struct Row {
        double f;     // cycles per sample
        double dbAt;  // largest error against the tone, dB
    } rows[] = {{0.01, -80}, {0.1, -58}, {0.16, -65}, {0.23, -55}};
    for (const Row& r : rows) {
        double worst = 0;
        for (double pos = 0; pos <= 1.0; pos += 1.0 / 97) {
            for (double phase : {0.0, 0.7, 1.9}) {
                float s[korvel::FRACTIONAL_READ_TAPS];
                for (int j = 0; j < korvel::FRACTIONAL_READ_TAPS; ++j)
                    s[j] = float(std::cos(2 * M_PI * r.f * j + phase));
                const double exact = std::cos(2 * M_PI * r.f * (3 + pos) + phase);
                worst = std::fmax(worst, std::fabs(korvel::readBetween(s, pos) - exact));
            }
        }
        EXPECT_LT(20 * std::log10(worst), r.dbAt) << "f = " << r.f;
    }
}

// The vector read and its scalar twin do the same sums in the same order: the same bits.
TEST(FractionalRead, VectorReadRepeatsTheScalarTwinBitForBit) {
    const korvel::FractionalReadKernel& k = korvel::fractionalReadKernel();
    uint32_t seed = 5;
    for (int n = 0; n < 20000; ++n) {
        float s[korvel::FRACTIONAL_READ_TAPS];
        for (float& x : s) {
            seed = seed * 1664525u + 1013904223u;
            x = float(((seed >> 8) * (1.0 / 8388608.0) - 1.0) * std::pow(10.0, n % 7 - 3));
        }
        const double pos = (n % 1001) / 1000.0;
        const double v = korvel::readBetween(k, s, pos), w = korvel::readBetweenScalar(k, s, pos);
        ASSERT_EQ(std::memcmp(&v, &w, sizeof v), 0) << n;
    }
}

}  // namespace
