// The head FIR's dot-product kernels against the scalar loops they stand for.
#include "dk/cpu.h"
#include "engine/dot_backward.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The definition the kernel reproduces: term k goes to partial sum k mod 4 (the tail to the
// first), summed as (s0 + s1) + (s2 + s3).
double dotBackwardScalar(const float* newest, const double* taps, int n) {
    double s[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int j = 0; j < 4; ++j) s[j] += newest[-k - j] * taps[k + j];
    for (; k < n; ++k) s[0] += newest[-k] * taps[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The AVX2+FMA kernel's definition: term k goes to s_(k mod 8) by a fused multiply-add, the
// tail to s0, summed as ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)).
double dotBackwardFmaScalar(const float* newest, const double* taps, int n) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j) s[j] = std::fma(double(newest[-k - j]), taps[k + j], s[j]);
    for (; k < n; ++k) s[0] = std::fma(double(newest[-k]), taps[k], s[0]);
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// Every length around the four- and eight-term steps and their tails, with terms of mixed sizes, so that
// any change in the order of the sums would show in the last bits.
TEST(DotBackward, KernelsRepeatTheirScalarSumsBitForBit) {
    for (int n = 0; n <= 27; ++n) {
        std::vector<float> ring(n + 1);
        std::vector<double> taps(n);
        for (int k = 0; k <= n; ++k) ring[k] = float(std::sin(1.3 * k + 0.2) * std::pow(10.0, k % 5 - 2));
        for (int k = 0; k < n; ++k) taps[k] = std::cos(2.1 * k) * std::pow(10.0, 3 - k % 7);
        const float* newest = ring.data() + n;
        const double want = dotBackwardScalar(newest, taps.data(), n);
        const double got = korvel::dotBackward(newest, taps.data(), n);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "n = " << n << ": " << got << " vs " << want;
        const double fused = dotBackwardFmaScalar(newest, taps.data(), n);
        const double best = korvel::dotBackwardBest(newest, taps.data(), n);
        if (dk::cpuHasAvx2Fma()) {
            const double avx2 = korvel::dotBackwardAvx2Fma(newest, taps.data(), n);
            EXPECT_EQ(std::memcmp(&avx2, &fused, sizeof avx2), 0) << "n = " << n << ": " << avx2 << " vs " << fused;
        }
        const double& inUse = dk::cpuHasAvx2Fma() ? fused : want;
        EXPECT_EQ(std::memcmp(&best, &inUse, sizeof best), 0) << "n = " << n;
    }
}

}  // namespace
