#pragma once
// The runner's vector kernels. Each works two entries per SSE2 register (part of every x86-64)
// with the multiplies and adds of its scalar form, so the results match it bit for bit; the
// scalar forms are written out in tests/dk/runner_kernels_test.cpp. Inline, because they sit
// in the per-sample loops.
#include <emmintrin.h>

#include <cmath>
#include <limits>

#include "dk/mat.h"

namespace dk {

// Largest magnitude so far, NaN-sticky: once a NaN is seen the result stays NaN.
inline double maxAbs(double m, double v) noexcept {
    const double a = std::fabs(v);
    return (a > m || a != a) ? a : m;
}

// For each of the n ports q = ports[j] whose current changed, d = ip[q] - ipOld[q] != 0, adds
// d times row q of zppT (Zpp transposed, P columns) to target[0..P). Returns the largest
// |term| added, or NaN once any term is NaN, as maxAbs would fold them.
__attribute__((always_inline)) inline double addCurrentChanges(double* target, const Mat& zppT, int P, const int* ports,
                                                               int n, const double* ip, const double* ipOld) noexcept {
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d most = _mm_setzero_pd(), nan = _mm_setzero_pd();
    double moved = 0.0;
    double* t = target;
    for (int j = 0; j < n; ++j) {
        const int q = ports[j];
        const double d = ip[q] - ipOld[q];
        if (d != 0.0) {
            const double* zt = zppT.row(q);
            const __m128d dv = _mm_set1_pd(d);
            int k = 0;
            for (; k + 2 <= P; k += 2) {
                const __m128d step = _mm_mul_pd(dv, _mm_loadu_pd(zt + k));
                _mm_storeu_pd(t + k, _mm_add_pd(_mm_loadu_pd(t + k), step));
                const __m128d a = _mm_andnot_pd(sign, step);
                nan = _mm_or_pd(nan, _mm_cmpunord_pd(a, a));
                most = _mm_max_pd(most, a);
            }
            for (; k < P; ++k) {
                const double step = d * zt[k];
                t[k] += step;
                moved = maxAbs(moved, step);
            }
        }
    }
    double m2[2];
    _mm_storeu_pd(m2, most);
    if (_mm_movemask_pd(nan) != 0) return std::numeric_limits<double>::quiet_NaN();
    return maxAbs(maxAbs(moved, m2[0]), m2[1]);
}

// Sets the 16 entries of a device's Jacobian scratch to 0.
__attribute__((always_inline)) inline void clearJacobian(double* J) noexcept {
    const __m128d zero = _mm_setzero_pd();
#pragma GCC unroll 8
    for (int k = 0; k < 16; k += 2) _mm_storeu_pd(J + k, zero);
}

// Copies n doubles (a few dozen at most, per sample). The compiler makes a plain loop, or
// std::copy, a call to memmove, whose dispatch costs more than copying so few.
__attribute__((always_inline)) inline void copySmall(const double* from, int n, double* to) noexcept {
    int k = 0;
    for (; k + 2 <= n; k += 2) _mm_storeu_pd(to + k, _mm_loadu_pd(from + k));
    if (k < n) _mm_store_sd(to + k, _mm_load_sd(from + k));
}

// Trapezoidal capacitor companions over n capacitors: x[j] = -(2 gC[j] v[j] + x[j]), with v
// the branch voltage of the sample just solved.
__attribute__((always_inline)) inline void updateCapacitorStates(double* x, const double* gC, const double* v,
                                                                 int n) noexcept {
    const __m128d two = _mm_set1_pd(2.0), sign = _mm_set1_pd(-0.0);
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        const __m128d p = _mm_mul_pd(_mm_mul_pd(two, _mm_loadu_pd(gC + j)), _mm_loadu_pd(v + j));
        _mm_storeu_pd(x + j, _mm_xor_pd(sign, _mm_add_pd(p, _mm_loadu_pd(x + j))));
    }
    for (; j < n; ++j) x[j] = -(2.0 * gC[j] * v[j] + x[j]);
}

}  // namespace dk
