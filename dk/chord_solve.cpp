#include "dk/chord_solve.h"

#include <immintrin.h>

#include <cmath>

namespace dk {

namespace {

constexpr int N = chordPorts;

alignas(32) constexpr double identity[N * N] = {
    1, 0, 0, 0, 0, 0, 0, 0,  //
    0, 1, 0, 0, 0, 0, 0, 0,  //
    0, 0, 1, 0, 0, 0, 0, 0,  //
    0, 0, 0, 1, 0, 0, 0, 0,  //
    0, 0, 0, 0, 1, 0, 0, 0,  //
    0, 0, 0, 0, 0, 1, 0, 0,  //
    0, 0, 0, 0, 0, 0, 1, 0,  //
    0, 0, 0, 0, 0, 0, 0, 1,  //
};

// Column of the first entry a row update still needs at elimination step k: once k reaches 3,
// columns 0..3 are never read again, so only the upper half of each row is kept up to date.
constexpr int firstLiveColumn(int k) { return k < 3 ? 0 : 4; }

// Back substitution by columns: each solved unknown is taken out of every row above it at
// once, so the chain from one unknown to the next is one multiply and one fused update.
__attribute__((always_inline)) inline void backSubstitute(const double* a, const double* rcp, double* b) noexcept {
#pragma GCC unroll 8
    for (int i = N - 1; i >= 0; --i) {
        b[i] *= rcp[i];
#pragma GCC unroll 8
        for (int r = 0; r < i; ++r) b[r] = std::fma(-a[r * N + i], b[i], b[r]);
    }
}

}  // namespace

bool chordSolveFma(const double* zpp, const double* jac, double pivotMin, double* dv) noexcept {
    double a[N * N];
    // a[q][c + j] = [q == c + j] - (K[c] j0[j] + K[c + 1] j1[j]) over each device's ports c, c + 1.
    for (int q = 0; q < N; ++q)
        for (int c = 0; c < N; c += 2)
            for (int j = 0; j < 2; ++j) {
                const double t = std::fma(zpp[q * N + c + 1], jac[(c + 1) * 16 + j], zpp[q * N + c] * jac[c * 16 + j]);
                a[q * N + c + j] = (q == c + j ? 1.0 : 0.0) - t;
            }
    double rcp[N];
    for (int k = 0; k < N; ++k) {
        const double p = a[k * N + k];
        if (!(std::fabs(p) >= pivotMin)) return false;
        rcp[k] = 1.0 / p;
        for (int i = k + 1; i < N; ++i) {
            const double f = a[i * N + k] * rcp[k];
            for (int j = firstLiveColumn(k); j < N; ++j) a[i * N + j] = std::fma(-f, a[k * N + j], a[i * N + j]);
            dv[i] = std::fma(-f, dv[k], dv[i]);
        }
    }
    backSubstitute(a, rcp, dv);
    return true;
}

__attribute__((target("avx2,fma"))) bool chordSolveAvx2Fma(const double* zpp, const double* jac, double pivotMin,
                                                           double* dv) noexcept {
    alignas(32) double a[N * N];
    // Each 4-wide half of a row covers two devices: their Jacobian rows side by side.
    __m256d j0[2], j1[2];
    for (int h = 0; h < 2; ++h) {
        const double* d0 = jac + (4 * h) * 16;  // first port of the half's first device
        const double* d1 = d0 + 2 * 16;         // first port of its second device
        j0[h] = _mm256_loadu2_m128d(d1, d0);
        j1[h] = _mm256_loadu2_m128d(d1 + 16, d0 + 16);
    }
#pragma GCC unroll 8
    for (int q = 0; q < N; ++q)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m256d k = _mm256_loadu_pd(zpp + q * N + 4 * h);
            const __m256d kEven = _mm256_unpacklo_pd(k, k), kOdd = _mm256_unpackhi_pd(k, k);
            const __m256d t = _mm256_fmadd_pd(kOdd, j1[h], _mm256_mul_pd(kEven, j0[h]));
            _mm256_store_pd(a + q * N + 4 * h, _mm256_sub_pd(_mm256_load_pd(identity + q * N + 4 * h), t));
        }
    double rcp[N], b[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) b[i] = dv[i];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
        const double p = a[k * N + k];
        if (!(std::fabs(p) >= pivotMin)) return false;
        rcp[k] = 1.0 / p;
        const __m256d lo = _mm256_load_pd(a + k * N), hi = _mm256_load_pd(a + k * N + 4);
#pragma GCC unroll 8
        for (int i = k + 1; i < N; ++i) {
            const double f = a[i * N + k] * rcp[k];
            const __m256d nf = _mm256_set1_pd(-f);
            if (firstLiveColumn(k) == 0) _mm256_store_pd(a + i * N, _mm256_fmadd_pd(nf, lo, _mm256_load_pd(a + i * N)));
            _mm256_store_pd(a + i * N + 4, _mm256_fmadd_pd(nf, hi, _mm256_load_pd(a + i * N + 4)));
            b[i] = std::fma(-f, b[k], b[i]);
        }
    }
    backSubstitute(a, rcp, b);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) dv[i] = b[i];
    return true;
}

}  // namespace dk
