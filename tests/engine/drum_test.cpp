#include "engine/drum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/common/alloc_count.h"

namespace korvel {
namespace {

Drum madeAt(double fs, double mains = 50, double varispeed = 1) {
    Drum d;
    d.setup(fs, mains, varispeed);
    return d;
}

// A deterministic wide-band test signal.
double testSignal(int i) {
    return 0.3 * std::sin(0.37 * i) + 0.2 * std::sin(2.9 * i + 1.0) + 0.1 * std::sin(0.011 * i);
}

TEST(Drum, SizesFollowTheRate) {
    struct Row {
        double fs;
        int len, firHalf, firLen, blurHalf;
    };
    const Row rows[] = {{96000, 343525, 116, 233, 384}, {88200, 315614, 106, 213, 353}};
    for (const Row& r : rows) {
        const Drum d = madeAt(r.fs);
        SCOPED_TRACE(r.fs);
        EXPECT_EQ(d.len, r.len);
        EXPECT_EQ(d.firHalf, r.firHalf);
        EXPECT_EQ(d.firLen, r.firLen);
        EXPECT_EQ(d.blurHalf, r.blurHalf);
        for (const auto* ring : {&d.mag, &d.head}) EXPECT_EQ(int(ring->size()), r.len);
        // The blur's look-back, 2 blurHalf writes, is all that is kept of the unblurred voltage.
        EXPECT_EQ(d.recentLen, 1024);
        for (const auto* ring : {&d.headCopy, &d.wearTrack}) EXPECT_EQ(int(ring->size()), 2 * d.recentLen);
        ASSERT_EQ(d.firTab.size(), 27u);
        for (const auto& h : d.firTab) EXPECT_EQ(int(h.size()), r.firLen);
        EXPECT_EQ(int(d.fir.size()), r.firLen);
        // Kernel widths run from 0.02 to 60 samples; the widest reaches blurHalf.
        ASSERT_EQ(d.kernels.size(), 160u);
        EXPECT_EQ(d.kernels.front().size(), 2u);
        EXPECT_EQ(int(d.kernels.back().size()), r.blurHalf + 1);
    }
}

TEST(Drum, SpeedAndTimesFollowMainsAndVarispeed) {
    struct Row {
        double mains, varispeed, speed, revTime, unitMs;
    };
    const Row rows[] = {
        {50, 1, 0.457, 0.8205689277899344, 74.39824945295405},
        {60, 1, 0.5484, 0.6838074398249453, 61.99854121079504},
        {50, 0.1, 0.457 * 0.2325680393613781, 0.375 / (0.457 * 0.2325680393613781), 0},  // clamped to the table
        {60, 2, 0.457 * 2.4, 0.375 / (0.457 * 2.4), 0},
        {50, std::nan(""), 0.457, 0.8205689277899344, 74.39824945295405},  // no speed: nominal
    };
    for (const Row& r : rows) {
        const Drum d = madeAt(48000, r.mains, r.varispeed);
        SCOPED_TRACE(r.mains * r.varispeed);
        EXPECT_NEAR(d.speed, r.speed, 1e-12);
        EXPECT_EQ(d.targetSpeed, d.speed);
        EXPECT_NEAR(d.revTime, r.revTime, 1e-12);
        if (r.unitMs > 0) {
            EXPECT_NEAR(d.spacingTime * 1000, r.unitMs, 1e-9);
        }
    }
}

// Write iteration of the recorded pulse, and where each head's doublet crosses zero.
struct Arrival {
    double at[4];
};

// Records a smooth pulse with the record low-pass and flutter out of the way
// and finds, per head, the read iteration where the differentiated pulse
// (a doublet) crosses zero, relative to the write iteration of its centre.
Arrival pulseArrival(Drum& d, int samples) {
    d.flutter = 0;
    d.recLpCoef = 1.0;
    const int centre = 200;
    const double width = 0.0001 * d.fs;
    std::vector<double> out[4];
    for (auto& o : out) o.resize(samples);
    for (int n = 0; n < samples; ++n) {
        double h[4];
        d.read(h);
        for (int i = 0; i < 4; ++i) out[i][n] = h[i];
        const double u = (n - centre) / width;
        d.write(0.01 * std::exp(-0.5 * u * u));
    }
    Arrival a{};
    for (int i = 0; i < 4; ++i) {
        const auto& o = out[i];
        const int hi = int(std::max_element(o.begin(), o.end()) - o.begin());
        const int lo = int(std::min_element(o.begin(), o.end()) - o.begin());
        int n = std::min(hi, lo);
        while (n < std::max(hi, lo) && (o[n] > 0) == (o[n + 1] > 0)) ++n;
        a.at[i] = n + o[n] / (o[n] - o[n + 1]) - centre;
    }
    return a;
}

TEST(Drum, RecordedPulseReachesEachHeadAfterItsDistance) {
    // Position k reads k head spacings behind the record head. The heads read
    // before the sample is written, so the newest sample they see is one old.
    struct Row {
        double fs, mains, unitMs;
    };
    const Row rows[] = {{96000, 50, 74.3982}, {96000, 60, 61.9985}, {44100, 50, 74.3982}};
    for (const Row& r : rows) {
        Drum d = madeAt(r.fs, r.mains);
        const Arrival a = pulseArrival(d, int(0.31 * r.fs));
        for (int k = 1; k <= 4; ++k) {
            const double want = k * d.spacingTime * r.fs + 1;
            // Within 0.02 samples: the saturation's filters are made up for at low frequencies,
            // and delay the pulse's upper ones a little more.
            EXPECT_NEAR(a.at[k - 1], want, 0.02) << "fs " << r.fs << " mains " << r.mains << " head " << k;
            EXPECT_NEAR((a.at[k - 1] - 1) / r.fs * 1000 / k, r.unitMs, 0.0005);
        }
    }
}

TEST(Drum, ReadPointStaysOnTheWireForAnyHeadPosition) {
    for (double p : {0.0, -3.0, 1e6, std::nan("")}) {
        Drum d = madeAt(8000);
        d.headPos = {p, 1, 2, p};
        d.headTarget = d.headPos;
        double h[4];
        for (int n = 0; n < 3 * d.len; ++n) {
            d.read(h);
            for (double v : h) ASSERT_TRUE(std::isfinite(v)) << "position " << p;
            d.write(testSignal(n));
        }
    }
}

TEST(Drum, SaturatedRecordingReturnsScaledByErase) {
    struct Row {
        double mains, varispeed;
    };
    for (const Row& r : {Row{50, 1}, Row{60, 1}, Row{50, 0.5}}) {
        Drum d = madeAt(16000, r.mains, r.varispeed);
        d.sat = 2.5;
        const int rev = int(std::lround(d.revTime * d.fs));
        for (int n = 0; n < rev + 1000; ++n) d.write(n < 600 ? 1000.0 : 0.0);
        // The saturation's filters ring for a few hundred samples after each edge of the pulse.
        for (int n = 400; n < 600; ++n) ASSERT_NEAR(d.mag[n], 2.5, 1e-5) << n;
        // A revolution later the erase leaves its residue of everything, the edges' ringing too.
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(d.mag[n + rev], float(d.mag[n] * d.erase)) << "mains " << r.mains * r.varispeed << " at " << n;
        EXPECT_NEAR(20 * std::log10(d.mag[500 + rev] / d.mag[500]), -49.9, 0.01);
    }
}

TEST(Drum, GlidesTakeTheirTimeAndSnapAtTheEnd) {
    // (1 - coef)^(tau fs) = 1/e: after one time constant 36.8 % of the step is left.
    const double fs = 8000;
    {
        Drum d = madeAt(fs);
        d.targetSpeed = 0.457 * 1.3;
        double h[4];
        for (int n = 0; n < int(0.4 * fs); ++n) d.read(h);
        EXPECT_NEAR((d.targetSpeed - d.speed) / (0.457 * 0.3), std::exp(-1.0), 1e-6);
        for (int n = 0; n < int(10 * fs) && d.speed != d.targetSpeed; ++n) d.read(h);
        EXPECT_EQ(d.speed, d.targetSpeed);
        EXPECT_EQ(d.revTime, d.circ / d.targetSpeed);
        EXPECT_EQ(d.spacingTime, d.spacing / d.targetSpeed);
        EXPECT_EQ(d.recLpCoef, madeAt(fs, 50, 1.3).recLpCoef);
    }
    {
        Drum d = madeAt(fs);
        d.headTarget[2] = 5.5;
        double h[4];
        for (int n = 0; n < int(0.15 * fs); ++n) d.read(h);
        EXPECT_NEAR((5.5 - d.headPos[2]) / 2.5, std::exp(-1.0), 1e-6);
        EXPECT_EQ(d.headPos[0], 1.0);
        for (int n = 0; n < int(10 * fs) && d.headPos[2] != 5.5; ++n) d.read(h);
        EXPECT_EQ(d.headPos[2], 5.5);
    }

    // A glide ends when it comes within 1e-7 m/s or 1e-9 spacing units.
    struct Row {
        bool speed;
        double offset;
        bool snaps;
    };
    const Row rows[] = {{true, 0.9e-7, true}, {true, 1.2e-7, false}, {false, 0.9e-9, true}, {false, 1.2e-9, false}};
    for (const Row& r : rows) {
        Drum d = madeAt(fs);
        double h[4];
        if (r.speed)
            d.speed = d.targetSpeed + r.offset;
        else
            d.headPos[1] = d.headTarget[1] + r.offset;
        d.read(h);
        const bool snapped = r.speed ? d.speed == d.targetSpeed : d.headPos[1] == d.headTarget[1];
        EXPECT_EQ(snapped, r.snaps) << (r.speed ? "speed " : "head ") << r.offset;
    }
}

TEST(Drum, WobbleAmountSetsEccentricityAndWornSpotTogether) {
    struct Row {
        double amount, wobble, wear;
    };
    const Row rows[] = {{0.5, 0.005, 1.5e-5}, {1, 0.01, 3e-5}, {7, 0.01, 3e-5}, {-1, 0, 0}, {std::nan(""), 0, 0}};
    for (const Row& r : rows) {
        Drum d = madeAt(8000);
        d.setWobble(r.amount);
        EXPECT_EQ(d.wobble, r.wobble) << r.amount;
        EXPECT_EQ(d.wear, r.wear) << r.amount;
    }
}

// The flutter and wobble phase is carried from sample to sample by rotation; over many
// revolutions, with the speed gliding and wobble on, the heads read what a drum taking sin and
// cos afresh every sample reads (its phase nudged by one ulp, up and down in turn, forces that).
TEST(Drum, CarriedRotationPhaseReadsAsTheExactOne) {
    Drum carried = madeAt(96000);
    carried.flutter = 0.05;  // 100 times the default, so a drifting phase would show
    carried.setWobble(1.0);
    Drum fresh = carried;
    double worst = 0, peak = 0;
    for (int n = 0; n < 400000; ++n) {
        if (n == 100000) {
            carried.setSpeed(60, 1.7);
            fresh.setSpeed(60, 1.7);
        }
        fresh.phase = std::nextafter(fresh.phase, n % 2 ? -1.0 : 2.0);
        double a[4], b[4];
        carried.read(a);
        fresh.read(b);
        carried.write(testSignal(n));
        fresh.write(testSignal(n));
        for (int i = 0; i < 4; ++i) {
            worst = std::max(worst, std::fabs(a[i] - b[i]));
            peak = std::max(peak, std::fabs(b[i]));
        }
    }
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(worst, 1e-7 * peak) << worst / peak;
}

// Wobble takes each head's place on the revolution from a cache: heads placed anew must read
// exactly as heads that were there all along.
TEST(Drum, WobbleFollowsHeadsPlacedAnew) {
    Drum moved = madeAt(96000);
    moved.setWobble(1.0);
    Drum there = moved;
    const std::array<double, 4> now{1.3, 2.1, 3.4, 3.9};
    there.placeHeads(now);
    double worst = 0, peak = 0;
    for (int n = 0; n < 200000; ++n) {
        if (n == 100000) moved.placeHeads(now);
        double a[4], b[4];
        moved.read(a);
        there.read(b);
        moved.write(testSignal(n));
        there.write(testSignal(n));
        if (n < 100000) continue;
        for (int i = 0; i < 4; ++i) {
            worst = std::max(worst, std::fabs(a[i] - b[i]));
            peak = std::max(peak, std::fabs(b[i]));
        }
    }
    EXPECT_GT(peak, 0.01);
    EXPECT_EQ(worst, 0.0);
}

TEST(Drum, FirFollowsTheSpeedTable) {
    // Speeds on the table's grid and at its ends use that entry's filter.
    struct Row {
        double varispeed;
        int entry;
    };
    const Row rows[] = {{0.2325680393613781, 0},  {0.1, 0},  {1.0, 16},
                        {1.0954451150103321, 17}, {1.2, 18}, {2.48832, 26}};
    for (const Row& r : rows) {
        const Drum d = madeAt(48000, 50, r.varispeed);
        const auto& want = d.firTab[r.entry];
        double scale = 0;
        for (double t : want) scale = std::max(scale, std::fabs(t));
        for (int m = 0; m < d.firLen; ++m) ASSERT_NEAR(d.fir[m], want[m], 1e-12 * scale) << "varispeed " << r.varispeed;
    }
}

TEST(Drum, NoiseGeneratorRunsOnlyWithHiss) {
    for (double hiss : {0.0, 0.002}) {
        Drum d = madeAt(8000);
        d.hiss = hiss;
        std::uint32_t seed = 22222;
        for (int n = 0; n < 100; ++n) {
            d.write(0.0);
            if (hiss > 0) seed = seed * 1664525u + 1013904223u;
            ASSERT_EQ(d.seed, seed) << "hiss " << hiss;
            ASSERT_LE(std::fabs(d.mag[n]), hiss / 2);
        }
        if (hiss > 0)
            EXPECT_NE(d.mag[10], d.mag[11]);
        else
            EXPECT_EQ(d.mag[10], 0.0f);
    }
}

// A drum whose worn spot is at its deepest under the record head, so the
// recorded wear is `wear` itself: blur half-width w = wear * 2 fs / speed samples.
Drum wornDrum(double blurWidth) {
    Drum d = madeAt(48000);
    d.phase = 0.5;
    d.wear = blurWidth * d.speed / (2 * d.fs);
    return d;
}

TEST(Drum, BlurGoesOnForBlurHalfWritesAfterWearStops) {
    Drum d = wornDrum(6.0);
    for (int n = 0; n < 3 * d.blurHalf; ++n) d.write(testSignal(n));
    d.wear = 0;
    for (int i = 0; i < d.blurHalf + 5; ++i) {
        d.write(testSignal(3 * d.blurHalf + i));
        const int q = d.pos - 1 - d.blurHalf;
        EXPECT_EQ(d.blurLeft, std::max(d.blurHalf - i, 0)) << "write " << i;
        // Every sample recorded with wear gets its blur; later ones stay as read.
        if (i < d.blurHalf)
            EXPECT_NE(d.head[q], d.unblurred(d.blurHalf)) << "write " << i;
        else
            EXPECT_EQ(d.head[q], d.unblurred(d.blurHalf)) << "write " << i;
    }
}

TEST(Drum, BlurWidthIsLimitedAtBothEnds) {
    const auto blurred = [](double width) {
        Drum d = wornDrum(width);
        const int n = 3 * d.blurHalf;
        for (int i = 0; i < n; ++i) d.write(testSignal(i));
        return std::vector<float>(d.head.begin() + d.blurHalf, d.head.begin() + n - d.blurHalf);
    };
    const auto unblurred = [] {
        Drum d = wornDrum(0);
        for (int i = 0; i < 3 * d.blurHalf; ++i) d.write(testSignal(i));
        return std::vector<float>(d.head.begin() + d.blurHalf, d.head.begin() + 2 * d.blurHalf);
    }();
    EXPECT_EQ(blurred(0.019), unblurred);  // below 0.02 samples: unchanged
    EXPECT_NE(blurred(0.03), unblurred);
    EXPECT_EQ(blurred(61), blurred(1000));  // beyond 60 samples: the widest kernel
    EXPECT_NE(blurred(30), blurred(61));
}

TEST(Drum, ClearSilencesTheWireButKeepsItsMotion) {
    Drum d = madeAt(8000);
    d.wear = 3e-5;
    d.wobble = 0.01;
    d.targetSpeed = 0.457 * 1.1;
    d.headTarget = {1.5, 2.5, 3.5, 4.5};
    double h[4];
    for (int n = 0; n < 4000; ++n) {
        d.read(h);
        d.write(testSignal(n));
    }
    const Drum before = d;
    d.clear();
    for (const auto* ring : {&d.mag, &d.head, &d.headCopy, &d.wearTrack})
        EXPECT_TRUE(std::all_of(ring->begin(), ring->end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(d.blurLeft, 0);
    EXPECT_EQ(d.recLp, 0.0);
    EXPECT_EQ(d.pos, before.pos);
    EXPECT_EQ(d.phase, before.phase);
    EXPECT_EQ(d.speed, before.speed);
    EXPECT_EQ(d.headPos, before.headPos);
    EXPECT_EQ(d.fir, before.fir);

    // Nothing of the old recording comes back: not through the erase residue
    // after a revolution, nor through the worn-spot blur.
    const int rev = int(std::lround(d.revTime * d.fs));
    for (int n = 0; n < rev + 2000; ++n) {
        d.read(h);
        for (double v : h) ASSERT_EQ(v, 0.0) << n;
        d.write(0.0);
    }
}

// clear skips rings nothing has written to since the last clear; whatever is recorded after
// it, in any round, must still be wiped by the next one.
TEST(Drum, EveryClearWipesWhatWasRecordedSinceTheLastOne) {
    Drum d = madeAt(8000);
    d.wear = 3e-5;
    const auto silent = [&] {
        for (const auto* ring : {&d.mag, &d.head, &d.headCopy, &d.wearTrack})
            if (!std::all_of(ring->begin(), ring->end(), [](float v) { return v == 0.0f; })) return false;
        return true;
    };
    d.clear();  // nothing recorded yet
    EXPECT_TRUE(silent());
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 500; ++n) d.write(testSignal(n + 1));
        ASSERT_FALSE(silent()) << round;
        d.clear();
        EXPECT_TRUE(silent()) << round;
        d.clear();  // twice in a row
        EXPECT_TRUE(silent()) << round;
    }
}

TEST(Drum, ReadAndWriteAllocateNothing) {
    Drum d = madeAt(48000);
    d.hiss = 1e-4;
    d.wear = 3e-5;
    d.wobble = 0.01;
    d.targetSpeed = 0.457 * 0.8;
    d.headTarget = {0.5, 2.2, 6.0, 10.3};
    const long before = test::allocations();
    double h[4];
    for (int n = 0; n < 20000; ++n) {
        d.read(h);
        d.write(testSignal(n));
    }
    EXPECT_EQ(test::allocations(), before);
    ::operator delete(::operator new(16));  // the counter itself is live
    EXPECT_EQ(test::allocations(), before + 1);
}

}  // namespace
}  // namespace korvel
