// The worn spot's blur kernels against the scalar loops they stand for.
#include "dk/cpu.h"
#include "engine/wear_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The AVX2+FMA kernel's definition: term j goes to partial sum s_((j - 1) mod 4) by a fused
// multiply-add, the tail to s0, and e0 + ((s0 + s1) + (s2 + s3)) is the result.
double blurSidesFmaScalar(double e0, const float* k, int n, const float* hc, int q) {
    double s[4] = {0, 0, 0, 0};
    int j = 1;
    for (; j + 4 <= n + 1; j += 4)
        for (int l = 0; l < 4; ++l)
            s[l] = std::fma(double(k[j + l]), double(hc[q + j + l]) + double(hc[q - j - l]), s[l]);
    for (; j <= n; ++j) s[0] = std::fma(double(k[j]), double(hc[q + j]) + double(hc[q - j]), s[0]);
    return e0 + ((s[0] + s[1]) + (s[2] + s[3]));
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Every kernel length around the four-term steps and their tails, with terms of mixed sizes,
// so that any change in the order of the sums would show in the last bits.
TEST(WearBlur, KernelsRepeatTheirScalarSumsBitForBit) {
    for (int n = 0; n <= 21; ++n) {
        std::vector<float> k(n + 1), hc(2 * n + 1);
        for (int j = 0; j <= n; ++j) k[j] = float(std::cos(0.7 * j) * std::pow(10.0, j % 4 - 2));
        for (size_t i = 0; i < hc.size(); ++i) hc[i] = float(std::sin(1.9 * i + 0.4) * std::pow(10.0, int(i % 5) - 1));
        const int q = n;
        const double e0 = 0.25;
        double plain = e0;
        for (int j = 1; j <= n; ++j) plain += k[j] * (double(hc[q + j]) + double(hc[q - j]));
        const double fused = blurSidesFmaScalar(e0, k.data(), n, hc.data(), q);
        EXPECT_TRUE(sameBits(korvel::blurSides(e0, k.data(), n, hc.data(), q), plain)) << "n = " << n;
        if (dk::cpuHasAvx2Fma()) {
            EXPECT_TRUE(sameBits(korvel::blurSidesAvx2Fma(e0, k.data(), n, hc.data(), q), fused)) << "n = " << n;
        }
        const double inUse = dk::cpuHasAvx2Fma() ? fused : plain;
        EXPECT_TRUE(sameBits(korvel::blurSidesBest(e0, k.data(), n, hc.data(), q), inUse)) << "n = " << n;
    }
}
