// The head FIR's dot product over the magnetisation ring, newest sample first, in SSE2.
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

}  // namespace korvel
