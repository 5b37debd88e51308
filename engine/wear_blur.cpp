/*
 * Sums a symmetric kernel around one sample, either term by term or four terms at a time, and
 * picks between the two by a processor check made once at start-up. The centre value comes in
 * ready-made as e0, so k[0] is never read.
 */
#include "engine/wear_blur.h"

#include <immintrin.h>

#include "dk/cpu.h"

namespace korvel {

namespace {

const bool useAvx2Fma = dk::cpuHasAvx2Fma();

}  // namespace

double blurSides(double e0, const float* k, int n, const float* hc, int q) noexcept {
    double e = e0;
    // Widening before the addition keeps the pair's sum from being rounded to float.
    for (int j = 1; j <= n; ++j) e += k[j] * (double(hc[q + j]) + double(hc[q - j]));
    return e;
}

__attribute__((target("avx2,fma"))) double blurSidesAvx2Fma(double e0, const float* k, int n, const float* hc,
                                                            int q) noexcept {
    __m256d s = _mm256_setzero_pd();
    int j = 1;
    // Runs only while four terms remain: n = 10 takes j = 1 and 5 here and leaves 9 and 10 to the
    // tail.
    for (; j + 4 <= n + 1; j += 4) {
        const __m256d ahead = _mm256_cvtps_pd(_mm_loadu_ps(hc + q + j));  // hc[q + j] ... hc[q + j + 3]
        __m128 b = _mm_loadu_ps(hc + q - j - 3);                          // hc[q - j - 3] ... hc[q - j]
        // Reversed so that lane 0 holds hc[q - j], the mirror of hc[q + j].
        b = _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d sides = _mm256_add_pd(ahead, _mm256_cvtps_pd(b));
        s = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(k + j)), sides, s);
    }
    double t[4];
    _mm256_storeu_pd(t, s);
    for (; j <= n; ++j) t[0] = __builtin_fma(double(k[j]), double(hc[q + j]) + double(hc[q - j]), t[0]);
    return e0 + ((t[0] + t[1]) + (t[2] + t[3]));
}

double blurSidesBest(double e0, const float* k, int n, const float* hc, int q) noexcept {
    return useAvx2Fma ? blurSidesAvx2Fma(e0, k, n, hc, q) : blurSides(e0, k, n, hc, q);
}

}  // namespace korvel
