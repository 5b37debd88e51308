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

// Column of the first entry a row update still needs at block step K (rows 2K and 2K + 1 as
// pivots): from K = 1 on, columns 0..3 are never read again, so only the upper half of each
// row is kept up to date.
constexpr int firstLiveColumn(int K) { return K == 0 ? 0 : 4; }

// One 2 x 2 pivot block [p q; s t] of a block step: its inverse, or false when plain
// elimination would meet a pivot below pivotMin there (p, or det / p) or not a number.
struct BlockInverse {
    double i00, i01, i10, i11;
};
__attribute__((always_inline)) inline bool invertPivotBlock(const double* a, int K, double pivotMin,
                                                            BlockInverse& inv) noexcept {
    const int r = 2 * K;
    const double p = a[r * N + r], q = a[r * N + r + 1], s = a[(r + 1) * N + r], t = a[(r + 1) * N + r + 1];
    const double det = std::fma(p, t, -(q * s));
    if (!(std::fabs(p) >= pivotMin) || !(std::fabs(det) >= pivotMin * std::fabs(p))) return false;
    const double rd = 1.0 / det;
    inv = {t * rd, -q * rd, -s * rd, p * rd};
    return true;
}

// The multipliers of block row I at block step K: its 2 x 2 block in the pivot columns times
// the pivot block's inverse.
__attribute__((always_inline)) inline BlockInverse multipliers(const double* a, int I, int K,
                                                               const BlockInverse& inv) noexcept {
    const double* m0 = a + 2 * I * N + 2 * K;
    const double* m1 = m0 + N;
    return {std::fma(m0[1], inv.i10, m0[0] * inv.i00), std::fma(m0[1], inv.i11, m0[0] * inv.i01),
            std::fma(m1[1], inv.i10, m1[0] * inv.i00), std::fma(m1[1], inv.i11, m1[0] * inv.i01)};
}

// b of block row I less its multipliers times b of the pivot rows.
__attribute__((always_inline)) inline void eliminateRhs(double* b, int I, int K, const BlockInverse& l) noexcept {
    const int i = 2 * I, r = 2 * K;
    b[i] = std::fma(-l.i01, b[r + 1], std::fma(-l.i00, b[r], b[i]));
    b[i + 1] = std::fma(-l.i11, b[r + 1], std::fma(-l.i10, b[r], b[i + 1]));
}

// Back substitution by block columns: each solved pair of unknowns is taken out of every row
// above it at once, so the chain from one pair to the next is short.
__attribute__((always_inline)) inline void backSubstitute(const double* a, const BlockInverse* inv, double* b) noexcept {
#pragma GCC unroll 4
    for (int K = N / 2 - 1; K >= 0; --K) {
        const int r = 2 * K;
        const BlockInverse& v = inv[K];
        const double x0 = std::fma(v.i01, b[r + 1], v.i00 * b[r]);
        const double x1 = std::fma(v.i11, b[r + 1], v.i10 * b[r]);
        b[r] = x0;
        b[r + 1] = x1;
#pragma GCC unroll 8
        for (int i = 0; i < r; ++i) b[i] = std::fma(-a[i * N + r + 1], x1, std::fma(-a[i * N + r], x0, b[i]));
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
    BlockInverse inv[N / 2];
    for (int K = 0; K < N / 2; ++K) {
        if (!invertPivotBlock(a, K, pivotMin, inv[K])) return false;
        const int r = 2 * K;
        for (int I = K + 1; I < N / 2; ++I) {
            const BlockInverse l = multipliers(a, I, K, inv[K]);
            const int i = 2 * I;
            for (int j = firstLiveColumn(K); j < N; ++j) {
                a[i * N + j] = std::fma(-l.i01, a[(r + 1) * N + j], std::fma(-l.i00, a[r * N + j], a[i * N + j]));
                a[(i + 1) * N + j] =
                    std::fma(-l.i11, a[(r + 1) * N + j], std::fma(-l.i10, a[r * N + j], a[(i + 1) * N + j]));
            }
            eliminateRhs(dv, I, K, l);
        }
    }
    backSubstitute(a, inv, dv);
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
    BlockInverse inv[N / 2];
    double b[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) b[i] = dv[i];
#pragma GCC unroll 4
    for (int K = 0; K < N / 2; ++K) {
        if (!invertPivotBlock(a, K, pivotMin, inv[K])) return false;
        const int r = 2 * K;
        const __m256d p0lo = _mm256_load_pd(a + r * N), p0hi = _mm256_load_pd(a + r * N + 4);
        const __m256d p1lo = _mm256_load_pd(a + (r + 1) * N), p1hi = _mm256_load_pd(a + (r + 1) * N + 4);
#pragma GCC unroll 4
        for (int I = K + 1; I < N / 2; ++I) {
            const BlockInverse l = multipliers(a, I, K, inv[K]);
            double* row0 = a + 2 * I * N;
            double* row1 = row0 + N;
            const __m256d n00 = _mm256_set1_pd(-l.i00), n01 = _mm256_set1_pd(-l.i01);
            const __m256d n10 = _mm256_set1_pd(-l.i10), n11 = _mm256_set1_pd(-l.i11);
            if (firstLiveColumn(K) == 0) {
                _mm256_store_pd(row0, _mm256_fmadd_pd(n01, p1lo, _mm256_fmadd_pd(n00, p0lo, _mm256_load_pd(row0))));
                _mm256_store_pd(row1, _mm256_fmadd_pd(n11, p1lo, _mm256_fmadd_pd(n10, p0lo, _mm256_load_pd(row1))));
            }
            _mm256_store_pd(row0 + 4, _mm256_fmadd_pd(n01, p1hi, _mm256_fmadd_pd(n00, p0hi, _mm256_load_pd(row0 + 4))));
            _mm256_store_pd(row1 + 4, _mm256_fmadd_pd(n11, p1hi, _mm256_fmadd_pd(n10, p0hi, _mm256_load_pd(row1 + 4))));
            eliminateRhs(b, I, K, l);
        }
    }
    backSubstitute(a, inv, b);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) dv[i] = b[i];
    return true;
}

}  // namespace dk
