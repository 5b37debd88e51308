/*
 * Multiplies samples that run backward in memory by taps that run forward, turning each group of
 * four round before widening it; the processor is tested once and each call branches on the
 * result.
 */
#include "engine/dot_backward.h"

#include <immintrin.h>

#include "dk/cpu.h"

namespace korvel {

namespace {

const bool useAvx2Fma = dk::cpuHasAvx2Fma();

// Four ring samples, newest[-k] ... newest[-k-3], as doubles in that order.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d fourBack(const float* newest, int k) noexcept {
    // With k = 4 this loads newest[-7] up to newest[-4], oldest first, so the lanes must be
    // reversed to meet taps[4] to taps[7].
    __m128 f = _mm_loadu_ps(newest - k - 3);
    f = _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm256_cvtps_pd(f);
}

}  // namespace

__attribute__((target("avx2,fma"))) double dotBackwardAvx2Fma(const float* newest, const double* taps, int n) noexcept {
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();  // s0..s3 and s4..s7
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        lo = _mm256_fmadd_pd(fourBack(newest, k), _mm256_loadu_pd(taps + k), lo);
        hi = _mm256_fmadd_pd(fourBack(newest, k + 4), _mm256_loadu_pd(taps + k + 4), hi);
    }
    double s[4];
    _mm256_storeu_pd(s, _mm256_add_pd(lo, hi));
    // The tail is fused into s0 before s4 joins, which fixes the rounding: for n = 11, terms 8 to
    // 10 go here, and s[0] is then overwritten.
    double s0 = _mm256_cvtsd_f64(lo);
    double s4 = _mm256_cvtsd_f64(hi);
    for (; k < n; ++k) s0 = __builtin_fma(double(newest[-k]), taps[k], s0);
    s[0] = s0 + s4;
    return (s[0] + s[1]) + (s[2] + s[3]);
}

double dotBackwardBest(const float* newest, const double* taps, int n) noexcept {
    return useAvx2Fma ? dotBackwardAvx2Fma(newest, taps, n) : dotBackward(newest, taps, n);
}

}  // namespace korvel
