#include "dk/cpu.h"
#include "dk/dense.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Bitwise equality: the kernels must reproduce the scalar sums exactly, NaN payloads aside.
bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Every shape around the vector widths (4- and 8-row blocks, 4- and 8-column steps and their tails),
// rows packed and rows a cache line apart, with terms of mixed sizes so that any change in the order
// of the sums would show in the last bits: each kernel against its scalar twin, and the dispatched
// product against the kernel in use.
TEST(DenseApply, KernelsRepeatTheirScalarSumsBitForBit) {
    const bool avx2 = dk::cpuHasAvx2Fma(), avx512 = dk::cpuHasAvx512();
    for (const bool padded : {false, true})
        for (int rows = 0; rows <= 17; ++rows)
            for (int cols = 0; cols <= 19; ++cols) {
                // Padded rows are a cache line apart, the padding poisoned: no kernel may read it.
                const int stride = padded ? dk::alignedStride(cols) : cols;
                dk::AlignedDoubles a(std::size_t(rows) * stride, std::numeric_limits<double>::quiet_NaN());
                std::vector<double> x(cols);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const int k = r * cols + c;
                        a[std::size_t(r) * stride + c] = std::sin(1.7 * k + 0.3) * std::pow(10.0, k % 7 - 3);
                    }
                for (int k = 0; k < cols; ++k) x[k] = std::cos(2.3 * k) * std::pow(10.0, 2 - k % 5);
                const std::size_t n = std::size_t(rows) + 1;
                std::vector<double> plain(n, 42.0), fused(n, 42.0), fused8(n, 42.0), sse2(n, 42.0), avx2Out(n, 42.0),
                    avx512Out(n, 42.0), got(n, 42.0);
                dk::denseApplyScalar(a.data(), rows, cols, stride, x.data(), plain.data());
                dk::denseApplyFmaScalar(a.data(), rows, cols, stride, x.data(), fused.data());
                dk::denseApplyFma8Scalar(a.data(), rows, cols, stride, x.data(), fused8.data());
                dk::denseApplySse2(a.data(), rows, cols, stride, x.data(), sse2.data());
                if (avx2) dk::denseApplyAvx2Fma(a.data(), rows, cols, stride, x.data(), avx2Out.data());
                if (avx512) dk::denseApplyAvx512(a.data(), rows, cols, stride, x.data(), avx512Out.data());
                dk::denseApply(a.data(), rows, cols, stride, x.data(), got.data());
                const std::vector<double>& inUse = avx512 ? fused8 : avx2 ? fused : plain;
                for (int r = 0; r < rows; ++r) {
                    const std::string at = std::to_string(rows) + "x" + std::to_string(cols) + " stride " +
                                           std::to_string(stride) + " row " + std::to_string(r);
                    EXPECT_FALSE(std::isnan(plain[r])) << at;
                    EXPECT_TRUE(sameBits(sse2[r], plain[r])) << at << " (SSE2)";
                    if (avx2) {
                        EXPECT_TRUE(sameBits(avx2Out[r], fused[r])) << at << " (AVX2+FMA)";
                    }
                    if (avx512) {
                        EXPECT_TRUE(sameBits(avx512Out[r], fused8[r])) << at << " (AVX-512)";
                    }
                    EXPECT_TRUE(sameBits(got[r], inUse[r])) << at;
                }
                for (const std::vector<double>* y : {&sse2, &avx2Out, &avx512Out, &got})
                    EXPECT_EQ((*y)[rows], 42.0);  // nothing written past the rows
            }
}

TEST(DenseApply, NonFiniteEntriesReachTheirRowsOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> a(5 * 9, 1.0), x(9, 0.5), y(5);
    a[1 * 9 + 8] = nan;  // in the scalar tail
    a[3 * 9 + 2] = inf;  // in the vector body
    x[4] = 0.0;
    dk::denseApply(a.data(), 5, 9, 9, x.data(), y.data());
    EXPECT_DOUBLE_EQ(y[0], 4.0);
    EXPECT_TRUE(std::isnan(y[1]));
    EXPECT_EQ(y[3], inf);
    EXPECT_DOUBLE_EQ(y[4], 4.0);
}
