// The head FIR's dot product over the magnetisation ring, newest sample first: an SSE2 kernel
// any x86-64 runs, and one with AVX2 and fused multiply-adds chosen at load time where the
// processor has them. The two differ by rounding only.
#pragma once

#include <emmintrin.h>

namespace korvel {

// sum of newest[-k] * taps[k] for k < n, in four partial sums s0..s3 (term k + j goes to s_j)
// that break the chain of dependent additions, added as (s0 + s1) + (s2 + s3). The partial
// sums live in the lanes of two SSE2 registers; each lane does the scalar multiply and add,
// so the sum is the scalar loop's to the bit.
inline double dotBackward(const float* newest, const double* taps, int n) noexcept {
    __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 f = _mm_loadu_ps(newest - k - 3);            // newest[-k-3] ... newest[-k]
        f = _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 1, 2, 3));  // newest[-k] ... newest[-k-3]
        s01 = _mm_add_pd(s01, _mm_mul_pd(_mm_cvtps_pd(f), _mm_loadu_pd(taps + k)));
        s23 = _mm_add_pd(s23, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), _mm_loadu_pd(taps + k + 2)));
    }
    double s[4];
    _mm_storeu_pd(s, s01);
    _mm_storeu_pd(s + 2, s23);
    for (; k < n; ++k) s[0] += newest[-k] * taps[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The AVX2+FMA kernel: term k goes to partial sum s_(k mod 8) as s = fma(newest[-k], taps[k], s),
// the tail to s0; the sum is ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)). Two registers of
// four lanes halve the chain of dependent additions. Call only where dk::cpuHasAvx2Fma().
double dotBackwardAvx2Fma(const float* newest, const double* taps, int n) noexcept;

// The kernel chosen at load time.
double dotBackwardBest(const float* newest, const double* taps, int n) noexcept;

}  // namespace korvel
