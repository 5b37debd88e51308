// The head FIR's SSE2 dot product against the scalar loop it stands for.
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

// Every length around the four-term steps and their tails, with terms of mixed sizes, so that
// any change in the order of the sums would show in the last bits.
TEST(DotBackward, KernelRepeatsTheScalarSumsBitForBit) {
    for (int n = 0; n <= 19; ++n) {
        std::vector<float> ring(n + 1);
        std::vector<double> taps(n);
        for (int k = 0; k <= n; ++k) ring[k] = float(std::sin(1.3 * k + 0.2) * std::pow(10.0, k % 5 - 2));
        for (int k = 0; k < n; ++k) taps[k] = std::cos(2.1 * k) * std::pow(10.0, 3 - k % 7);
        const float* newest = ring.data() + n;
        const double want = dotBackwardScalar(newest, taps.data(), n);
        const double got = korvel::dotBackward(newest, taps.data(), n);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "n = " << n << ": " << got << " vs " << want;
    }
}

}  // namespace
