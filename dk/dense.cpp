#include "dk/dense.h"

#include <immintrin.h>

#include <cmath>

#include "dk/cpu.h"

namespace dk {

void denseApplyScalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept {
    for (int i = 0; i < rows; ++i, a += stride) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int k = 0;
        for (; k + 4 <= cols; k += 4) {
            s0 += a[k] * x[k];
            s1 += a[k + 1] * x[k + 1];
            s2 += a[k + 2] * x[k + 2];
            s3 += a[k + 3] * x[k + 3];
        }
        for (; k < cols; ++k) s0 += a[k] * x[k];
        y[i] = (s0 + s1) + (s2 + s3);
    }
}

void denseApplyFmaScalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept {
    for (int i = 0; i < rows; ++i, a += stride) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int k = 0;
        for (; k + 4 <= cols; k += 4) {
            s0 = std::fma(a[k], x[k], s0);
            s1 = std::fma(a[k + 1], x[k + 1], s1);
            s2 = std::fma(a[k + 2], x[k + 2], s2);
            s3 = std::fma(a[k + 3], x[k + 3], s3);
        }
        for (; k < cols; ++k) s0 = std::fma(a[k], x[k], s0);
        y[i] = (s0 + s1) + (s2 + s3);
    }
}

void denseApplyFma8Scalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept {
    for (int i = 0; i < rows; ++i, a += stride) {
        double s[8] = {};
        for (int k = 0; k < cols; ++k) s[k & 7] = std::fma(a[k], x[k], s[k & 7]);
        y[i] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    }
}

namespace {

// Lanes hold s0..s3 of one row; the tail goes into s0 as in the scalar loop.
inline double finish(double s0, double s1, double s2, double s3, const double* a, const double* x, int k,
                     int cols) noexcept {
    for (; k < cols; ++k) s0 += a[k] * x[k];
    return (s0 + s1) + (s2 + s3);
}

// SSE2, part of every x86-64: two registers per row, s0 s1 and s2 s3; two rows at a time.
}  // namespace

void denseApplySse2(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept {
    const int body = cols & ~3;
    int i = 0;
    for (; i + 2 <= rows; i += 2) {
        const double* a0 = a + i * stride;
        const double* a1 = a0 + stride;
        __m128d p0 = _mm_setzero_pd(), q0 = p0, p1 = p0, q1 = p0;
        for (int k = 0; k < body; k += 4) {
            const __m128d xl = _mm_loadu_pd(x + k), xh = _mm_loadu_pd(x + k + 2);
            p0 = _mm_add_pd(p0, _mm_mul_pd(_mm_loadu_pd(a0 + k), xl));
            q0 = _mm_add_pd(q0, _mm_mul_pd(_mm_loadu_pd(a0 + k + 2), xh));
            p1 = _mm_add_pd(p1, _mm_mul_pd(_mm_loadu_pd(a1 + k), xl));
            q1 = _mm_add_pd(q1, _mm_mul_pd(_mm_loadu_pd(a1 + k + 2), xh));
        }
        double s[8];
        _mm_storeu_pd(s, p0);
        _mm_storeu_pd(s + 2, q0);
        _mm_storeu_pd(s + 4, p1);
        _mm_storeu_pd(s + 6, q1);
        y[i] = finish(s[0], s[1], s[2], s[3], a0, x, body, cols);
        y[i + 1] = finish(s[4], s[5], s[6], s[7], a1, x, body, cols);
    }
    if (i < rows) denseApplyScalar(a + i * stride, rows - i, cols, stride, x, y + i);
}

namespace {

// AVX2 with fused multiply-adds: one register per row holds s0..s3; R rows at a time keep R
// independent chains in flight. Each lane does s = fma(a, x, s), as denseApplyFmaScalar.
template <int R>
__attribute__((target("avx2,fma"), always_inline)) inline void rowsAvx2Fma(const double* a, int cols, int stride,
                                                                           const double* x, double* y) noexcept {
    const int body = cols & ~3;
    __m256d r[R];
#pragma GCC unroll 8
    for (int j = 0; j < R; ++j) r[j] = _mm256_setzero_pd();
    for (int k = 0; k < body; k += 4) {
        const __m256d xv = _mm256_loadu_pd(x + k);
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) r[j] = _mm256_fmadd_pd(_mm256_loadu_pd(a + j * stride + k), xv, r[j]);
    }
    if constexpr (R % 4 == 0) {
        // Four rows at a time: transposed, the registers hold s0, s1, s2 and s3 of the four
        // rows, so the tail terms and the final sums run across rows with no scalar work.
#pragma GCC unroll 2
        for (int q = 0; q < R; q += 4) {
            const __m256d t0 = _mm256_unpacklo_pd(r[q], r[q + 1]), t1 = _mm256_unpackhi_pd(r[q], r[q + 1]);
            const __m256d t2 = _mm256_unpacklo_pd(r[q + 2], r[q + 3]), t3 = _mm256_unpackhi_pd(r[q + 2], r[q + 3]);
            __m256d s0 = _mm256_permute2f128_pd(t0, t2, 0x20);
            const __m256d s1 = _mm256_permute2f128_pd(t1, t3, 0x20);
            const __m256d s2 = _mm256_permute2f128_pd(t0, t2, 0x31);
            const __m256d s3 = _mm256_permute2f128_pd(t1, t3, 0x31);
            const double* a0 = a + q * stride;
            for (int k = body; k < cols; ++k) {
                const __m256d col = _mm256_set_pd(a0[3 * stride + k], a0[2 * stride + k], a0[stride + k], a0[k]);
                s0 = _mm256_fmadd_pd(col, _mm256_broadcast_sd(x + k), s0);
            }
            _mm256_storeu_pd(y + q, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
        }
    } else {
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) {
            double s[4];
            _mm256_storeu_pd(s, r[j]);
            const double* aj = a + j * stride;
            for (int k = body; k < cols; ++k) s[0] = __builtin_fma(aj[k], x[k], s[0]);
            y[j] = (s[0] + s[1]) + (s[2] + s[3]);
        }
    }
}

// AVX-512: one register per row holds s0..s7, R rows at a time; the columns past the last
// multiple of eight are one more step with masked loads, which read nothing beyond the row and
// give 0 in the lanes they leave out. Each lane does s = fma(a, x, s), as denseApplyFma8Scalar.
template <int R>
__attribute__((target("avx512f,avx2,fma"), always_inline)) inline void rowsAvx512(const double* a, int cols,
                                                                                  int stride, const double* x,
                                                                                  double* y) noexcept {
    const int body = cols & ~7;
    __m512d r[R];
#pragma GCC unroll 8
    for (int j = 0; j < R; ++j) r[j] = _mm512_setzero_pd();
    for (int k = 0; k < body; k += 8) {
        const __m512d xv = _mm512_loadu_pd(x + k);
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) r[j] = _mm512_fmadd_pd(_mm512_loadu_pd(a + j * stride + k), xv, r[j]);
    }
    if (body < cols) {
        const __mmask8 tail = static_cast<__mmask8>((1u << (cols - body)) - 1u);
        const __m512d xv = _mm512_maskz_loadu_pd(tail, x + body);
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j)
            r[j] = _mm512_fmadd_pd(_mm512_maskz_loadu_pd(tail, a + j * stride + body), xv, r[j]);
    }
    if constexpr (R == 8) {
        // Eight rows summed across at once, ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)):
        // pairs of rows interleaved, then pairs of pairs, then the two halves. (The masked forms
        // with every lane kept are the same instructions, without the unmasked forms' warnings.)
        const __mmask8 all = 0xFF;
        __m512d p[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
            p[q] = _mm512_add_pd(_mm512_maskz_unpacklo_pd(all, r[2 * q], r[2 * q + 1]),
                                 _mm512_maskz_unpackhi_pd(all, r[2 * q], r[2 * q + 1]));
        const __m512i evenUnits = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
        const __m512i oddUnits = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
        const __m512d q0 = _mm512_add_pd(_mm512_permutex2var_pd(p[0], evenUnits, p[1]),
                                         _mm512_permutex2var_pd(p[0], oddUnits, p[1]));
        const __m512d q1 = _mm512_add_pd(_mm512_permutex2var_pd(p[2], evenUnits, p[3]),
                                         _mm512_permutex2var_pd(p[2], oddUnits, p[3]));
        _mm512_storeu_pd(y, _mm512_add_pd(_mm512_maskz_shuffle_f64x2(all, q0, q1, 0x44),
                                          _mm512_maskz_shuffle_f64x2(all, q0, q1, 0xEE)));
    } else {
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) {
            double s[8];
            _mm512_storeu_pd(s, r[j]);
            y[j] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
        }
    }
}

const bool useAvx512 = dk::cpuHasAvx512();
const bool useAvx2Fma = dk::cpuHasAvx2Fma();

}  // namespace

__attribute__((target("avx512f,avx2,fma"))) void denseApplyAvx512(const double* a, int rows, int cols, int stride,
                                                                  const double* x, double* y) noexcept {
    int i = 0;
    for (; i + 8 <= rows; i += 8) rowsAvx512<8>(a + i * stride, cols, stride, x, y + i);
    for (; i + 4 <= rows; i += 4) rowsAvx512<4>(a + i * stride, cols, stride, x, y + i);
    for (; i + 2 <= rows; i += 2) rowsAvx512<2>(a + i * stride, cols, stride, x, y + i);
    for (; i < rows; ++i) rowsAvx512<1>(a + i * stride, cols, stride, x, y + i);
}

__attribute__((target("avx2,fma"))) void denseApplyAvx2Fma(const double* a, int rows, int cols, int stride, const double* x,
                                                           double* y) noexcept {
    int i = 0;
    for (; i + 8 <= rows; i += 8) rowsAvx2Fma<8>(a + i * stride, cols, stride, x, y + i);
    for (; i + 4 <= rows; i += 4) rowsAvx2Fma<4>(a + i * stride, cols, stride, x, y + i);
    for (; i + 2 <= rows; i += 2) rowsAvx2Fma<2>(a + i * stride, cols, stride, x, y + i);
    for (; i < rows; ++i) rowsAvx2Fma<1>(a + i * stride, cols, stride, x, y + i);
}

void denseApply(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept {
    if (useAvx512)
        denseApplyAvx512(a, rows, cols, stride, x, y);
    else if (useAvx2Fma)
        denseApplyAvx2Fma(a, rows, cols, stride, x, y);
    else
        denseApplySse2(a, rows, cols, stride, x, y);
}

}  // namespace dk
