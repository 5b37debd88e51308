#include "engine/drum_fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/drum.h"

namespace korvel {
namespace {

const double PI = std::acos(-1.0);

// |H(f)| of taps whose centre tap is the zero delay.
double magnitude(const std::vector<double>& h, double fs, double f) {
    const int half = int(h.size() / 2);
    std::complex<double> s = 0;
    for (int l = -half; l <= half; ++l) s += h[half + l] * std::polar(1.0, -2.0 * PI * f * l / fs);
    return std::abs(s);
}

TEST(HeadFir, NominalSpeedHasTheGainOfDdt) {
    // The reference frequency is 1 kHz, but at most an eighth of the drum rate:
    // at a drum rate of 2 kHz, 1 kHz is the Nyquist frequency, where an odd
    // FIR's gain is zero and normalising there would blow the echo up.
    struct Row {
        double fs, fRef;
    };
    const Row rows[] = {{96000, 1000}, {88200, 1000}, {48000, 1000}, {8000, 1000}, {4000, 500}, {2000, 250}};
    for (const Row& r : rows) {
        Drum d;
        d.setup(r.fs, 50, 1);
        EXPECT_NEAR(magnitude(d.fir, r.fs, r.fRef) / (2 * PI * r.fRef), 1.0, 1e-9) << "fs = " << r.fs;
        double loudest = 0;
        for (double f = 10; f < r.fs / 2; f += r.fs / 400) loudest = std::max(loudest, magnitude(d.fir, r.fs, f));
        EXPECT_LT(loudest, 2 * PI * r.fs / 2) << "fs = " << r.fs;
    }
}

TEST(HeadFir, OutputFollowsTheSpeedThroughSpacingAndGapLoss) {
    // A faster wire loses less to the head-to-wire spacing (exp(-2 pi d f / v))
    // and the gap (sin x / x, x = pi g f / v); every table entry is scaled by the
    // nominal filter, so these losses show in the ratios at 1 kHz.
    const double fs = 96000, lift = 3.1e-5, gap = 5e-6, f = 1000;
    const auto loss = [&](double v) {
        const double x = PI * gap * f / v;
        return std::exp(-2 * PI * lift * f / v) * std::sin(x) / x;
    };
    Drum d;
    d.setup(fs, 50, 1);
    for (int entry : {0, 8, 20, 26}) {
        const double v = d.nominal * std::pow(std::sqrt(1.2), entry - 16);
        const double want = loss(v) / loss(d.nominal);
        EXPECT_NEAR(magnitude(d.firTab[entry], fs, f) / (2 * PI * f) / want, 1.0, 0.02) << "entry " << entry;
    }
}

TEST(HeadFir, EndsWithTheAudioBand) {
    // Unchanged through 20 kHz, nothing left from 25 kHz on, where the playback circuit's
    // folded head-coil resonance sits at circuit rates of 88 to 176 kHz.
    for (double fs : {88200.0, 96000.0, 176400.0}) {
        Drum d;
        d.setup(fs, 60, 2);  // the fastest drum: the least spacing loss
        const double at1k = magnitude(d.fir, fs, 1000);
        for (double f = 25000; f < fs / 2; f += 250)
            ASSERT_LT(magnitude(d.fir, fs, f), 1e-2 * at1k) << "fs = " << fs << ", " << f << " Hz";
        const double v = d.speed;
        const double x = PI * d.gap * 15000 / v;
        const double want = 2 * PI * 15000 * std::exp(-2 * PI * d.lift * 15000 / v) * std::sin(x) / x;
        const double x1 = PI * d.gap * 1000 / v;
        const double want1k = 2 * PI * 1000 * std::exp(-2 * PI * d.lift * 1000 / v) * std::sin(x1) / x1;
        EXPECT_NEAR(magnitude(d.fir, fs, 15000) / at1k, want / want1k, 0.01 * want / want1k) << "fs = " << fs;
    }
}

TEST(HeadFir, IsAnOddDifferentiator) {
    // Odd about its centre with a zero centre tap: a pure +90 degree phase (jw),
    // so the heads' read point needs only the centre delay taken off.
    const int half = 58;
    const std::vector<double> h = headFir(48000, half, 0.457, 3.1e-5, 5e-6);
    ASSERT_EQ(h.size(), std::size_t(2 * half + 1));
    EXPECT_EQ(h[half], 0.0);
    for (int k = 1; k <= half; ++k) ASSERT_EQ(h[half + k], -h[half - k]) << k;
    std::complex<double> s = 0;
    for (int l = -half; l <= half; ++l) s += h[half + l] * std::polar(1.0, -2.0 * PI * 1000 * l / 48000);
    EXPECT_GT(s.imag(), 0.0);
    EXPECT_LT(std::fabs(s.real()), 1e-12 * s.imag());
}

}  // namespace
}  // namespace korvel
