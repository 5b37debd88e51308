#include "engine/halfband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "tests/common/alloc_count.h"

namespace korvel {
namespace {

const double PI = std::acos(-1.0);

// Impulse response of the half-band H at the high rate, from Up2: the two
// outputs of an impulse are the A and B chain responses, h = (A, B) / 2 interleaved.
std::vector<double> upImpulse(int n) {
    Up2 up;
    std::vector<double> h(2 * n);
    for (int i = 0; i < n; ++i) {
        double y0, y1;
        up.run(i == 0 ? 1.0 : 0.0, y0, y1);
        h[2 * i] = 0.5 * y0;
        h[2 * i + 1] = 0.5 * y1;
    }
    return h;
}

// The same response from Down2: an impulse as the later sample of the first
// pair gives the even taps, as the earlier sample the odd taps.
std::vector<double> downImpulse(int n) {
    Down2 even, odd;
    std::vector<double> h(2 * n);
    for (int i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        h[2 * i] = even.run(0.0, x);
        h[2 * i + 1] = odd.run(x, 0.0);
    }
    return h;
}

double gainDb(const std::vector<double>& h, double f) {
    std::complex<double> s = 0;
    for (std::size_t n = 0; n < h.size(); ++n) s += h[n] * std::polar(1.0, -2.0 * PI * f * double(n));
    return 20.0 * std::log10(std::abs(s));
}

// Delay in samples of a slow sine through `run`, from its phase at frequency
// f (cycles per output sample) after the filter has settled.
template <class Run>
double sineDelay(double f, int periods, Run run) {
    const int settle = 4000;
    const int n = int(std::lround(periods / f));
    double si = 0, co = 0;
    for (int i = 0; i < settle + n; ++i) {
        const double y = run(i);
        if (i < settle) continue;
        si += y * std::sin(2 * PI * f * i);
        co += y * std::cos(2 * PI * f * i);
    }
    return std::atan2(-co, si) / (2 * PI * f);
}

TEST(HalfBand, CoefficientsRiseAcrossTheTwoChains) {
    const HalfBandCoefficients& k = halfBandCoefficients();
    EXPECT_NEAR(k.c[0], 0.0406, 1e-3);
    EXPECT_NEAR(k.c[7], 0.9497, 1e-3);
    for (int i = 1; i < 8; ++i) EXPECT_LT(k.c[i - 1], k.c[i]) << i;
}

TEST(HalfBand, ResponseMeetsTheDesign) {
    // Tails of the slowest pole (radius sqrt(0.95) per high-rate sample) are far
    // below 1e-15 after 16384 taps.
    const std::vector<double> h = upImpulse(8192);

    double worstFlat = 0;
    for (double f = 0; f <= 0.2; f += 0.0005) worstFlat = std::max(worstFlat, std::fabs(gainDb(h, f)));
    EXPECT_LT(worstFlat, 1e-9);

    struct Row {
        double f, db, tol;
    };
    const Row rows[] = {
        {0.242, -0.01, 0.005},
        {0.25, -10.0 * std::log10(2.0), 1e-9},  // power complementary at fh / 4
        {0.266, -60.0, 3.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(gainDb(h, r.f), r.db, r.tol) << "f = " << r.f;

    double worstStop = -400;
    for (double f = 0.27; f <= 0.5; f += 0.0005) worstStop = std::max(worstStop, gainDb(h, f));
    EXPECT_LT(worstStop, -99.0);
}

// The short stage only has to keep an eighth of its rate and reject what lies beyond three
// eighths, where a doubled signal that was already band-limited has its images.
TEST(HalfBand, ShortStageKeepsAnEighthAndRejectsBeyondThreeEighths) {
    ShortUp2 up;
    std::vector<double> h(8192);
    for (std::size_t i = 0; i < h.size() / 2; ++i) {
        double y0, y1;
        up.run(i == 0 ? 1.0 : 0.0, y0, y1);
        h[2 * i] = 0.5 * y0;
        h[2 * i + 1] = 0.5 * y1;
    }
    double worstFlat = 0, worstStop = -400;
    for (double f = 0; f <= 0.125; f += 0.0005) worstFlat = std::max(worstFlat, std::fabs(gainDb(h, f)));
    for (double f = 0.375; f <= 0.5; f += 0.0005) worstStop = std::max(worstStop, gainDb(h, f));
    EXPECT_LT(worstFlat, 1e-6);
    EXPECT_LT(worstStop, -85.0);

    // Its decimator is the same filter.
    ShortDown2 even, odd;
    for (std::size_t i = 0; i < 1000; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        ASSERT_EQ(even.run(0.0, x), h[2 * i]) << i;
        ASSERT_EQ(odd.run(x, 0.0), h[2 * i + 1]) << i;
    }
}

TEST(HalfBand, DecimatorAndInterpolatorShareOneFilter) {
    const std::vector<double> up = upImpulse(2000);
    const std::vector<double> down = downImpulse(2000);
    for (std::size_t n = 0; n < up.size(); ++n) ASSERT_EQ(up[n], down[n]) << "tap " << n;
}

TEST(HalfBand, GroupDelayAtLowFrequencies) {
    // One converter: about 3.57 samples of the high rate.
    Up2 up;
    double pair[2];
    const double f = 0.002;  // cycles per high-rate sample
    const double upDelay = sineDelay(f, 4, [&](int i) {
        if (i % 2 == 0) up.run(std::sin(2 * PI * f * i), pair[0], pair[1]);
        return pair[i % 2];
    });
    EXPECT_NEAR(upDelay, 3.57, 0.01);

    // Up2 then Down2: the decimator's output stands for the later sample of its
    // pair, so the pair delays by 2 * 3.57 - 1 high-rate samples, 3.07 low-rate ones.
    Up2 in;
    Down2 out;
    const double g = 0.004;  // cycles per low-rate sample
    const double pairDelay = sineDelay(g, 4, [&](int i) {
        double a, b;
        in.run(std::sin(2 * PI * g * i), a, b);
        return out.run(a, b);
    });
    EXPECT_NEAR(pairDelay, 3.07, 0.01);
}

TEST(HalfBand, StateFilledWithAConstantIsItsSteadyState) {
    for (double v : {0.0, 1.0, -0.37, 220.0, 1e-12}) {
        Up2 up;
        Down2 down;
        up.fill(v);
        down.fill(v);
        for (int i = 0; i < 50; ++i) {
            double y0, y1;
            up.run(v, y0, y1);
            ASSERT_EQ(y0, v);
            ASSERT_EQ(y1, v);
            ASSERT_EQ(down.run(v, v), v);
        }
    }
}

TEST(HalfBand, RunningAllocatesNothing) {
    Up2 up;
    Down2 down;
    double y0, y1;
    up.run(0.0, y0, y1);  // the shared coefficients exist from here on
    const long before = test::allocations();
    for (int i = 0; i < 1000; ++i) {
        up.run(std::sin(0.1 * i), y0, y1);
        down.run(y0, y1);
    }
    EXPECT_EQ(test::allocations(), before);
}

// The allpass chains written out in scalar code, section pair by section pair as the state
// stores them (A1, B1, A2, B2, ...): y = c (x - y') + x', chain A with the even coefficients.
struct ScalarChains {
    HalfBandState state{};

    void run(double& a, double& b) {
        const HalfBandCoefficients& k = halfBandCoefficients();
        for (int m = 0; m < 8; m += 2) {
            const double ya = k.c[m] * (a - state[8 + m]) + state[m];
            const double yb = k.c[m + 1] * (b - state[9 + m]) + state[m + 1];
            state[m] = a;
            state[m + 1] = b;
            state[8 + m] = ya;
            state[9 + m] = yb;
            a = ya;
            b = yb;
        }
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both chains run side by side in the two lanes of one SSE2 register; each lane must do the
// scalar chain's arithmetic to the bit, for the interpolator and the decimator alike.
TEST(HalfBand, VectorChainsRepeatTheScalarChainsBitForBit) {
    Up2 up;
    Down2 down;
    ScalarChains upRef, downRef;
    for (int i = 0; i < 2000; ++i) {
        // Mixed sizes and signs, so that any change in the order of operations would show.
        const double x = std::sin(0.7 * i) * std::pow(10.0, i % 9 - 4);
        double y0, y1;
        up.run(x, y0, y1);
        double a = x, b = x;
        upRef.run(a, b);
        ASSERT_TRUE(sameBits(y0, a) && sameBits(y1, b)) << "up, sample " << i;

        // Chain A takes the later sample of the pair, chain B the earlier one.
        const double later = std::cos(1.9 * i) * std::pow(10.0, i % 5 - 2);
        const double y = down.run(x, later);
        double c = later, d = x;
        downRef.run(c, d);
        ASSERT_TRUE(sameBits(y, 0.5 * (c + d))) << "down, sample " << i;
    }
    for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(sameBits(up.state[k], upRef.state[k])) << k;
        EXPECT_TRUE(sameBits(down.state[k], downRef.state[k])) << k;
    }
}

}  // namespace
}  // namespace korvel
