// Reading a sampled signal between its samples. A playback head sits a fractional number of
// drum samples behind the record head, and flutter sweeps that fraction tens of times a
// second. A cubic read droops and delays the treble by amounts that change with the fraction,
// which throws sidebands around every high tone (40 dB below a 15 kHz tone at a 96 kHz drum);
// this 8-tap Kaiser-windowed sinc (beta 7) stays within 57 dB of an exact delay up to 0.23 of
// the rate, and within 80 dB below a tenth of it.
#pragma once

#include <emmintrin.h>

#include <array>

namespace korvel {

constexpr int FRACTIONAL_READ_TAPS = 8;

// The taps tabulated at 65 positions between two samples, both ends included; row p holds
// the taps for p / 64 and their step to row p + 1, and a read interpolates linearly.
struct FractionalReadKernel {
    static constexpr int STEPS = 64;
    struct Row {
        std::array<double, FRACTIONAL_READ_TAPS> taps, step;
    };
    std::array<Row, STEPS> rows;
};

// The one shared kernel, built on first use (thread-safe).
const FractionalReadKernel& fractionalReadKernel();

// The row below `pos`, and in f how far `pos` lies from it towards the next, in rows.
inline const FractionalReadKernel::Row& kernelRow(const FractionalReadKernel& k, double pos, double& f) noexcept {
    const double a = pos * FractionalReadKernel::STEPS;
    int row = int(a);
    if (row > FractionalReadKernel::STEPS - 1) row = FractionalReadKernel::STEPS - 1;
    if (row < 0) row = 0;
    f = a - row;
    return k.rows[row];
}

// The signal at `pos` (0 to 1) of the way from s[3] to s[4], from the eight consecutive
// samples s[0..7]: s[3] itself at 0, s[4] at 1. Even and odd taps are summed apart, each in
// one lane of an SSE2 register, so the two chains of additions overlap.
inline double readBetween(const FractionalReadKernel& k, const float* s, double pos) noexcept {
    double f;
    const FractionalReadKernel::Row& r = kernelRow(k, pos, f);
    const __m128d fraction = _mm_set1_pd(f);
    __m128d sum = _mm_setzero_pd();
    for (int j = 0; j < FRACTIONAL_READ_TAPS; j += 2) {
        const __m128d tap = _mm_add_pd(_mm_loadu_pd(&r.taps[j]), _mm_mul_pd(fraction, _mm_loadu_pd(&r.step[j])));
        const __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j))));
        sum = _mm_add_pd(sum, _mm_mul_pd(tap, x));
    }
    return _mm_cvtsd_f64(sum) + _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
}

// The same sums in scalar code, operation for operation: the vector read's twin.
inline double readBetweenScalar(const FractionalReadKernel& k, const float* s, double pos) noexcept {
    double f;
    const FractionalReadKernel::Row& r = kernelRow(k, pos, f);
    double even = 0, odd = 0;
    for (int j = 0; j < FRACTIONAL_READ_TAPS; j += 2) {
        even += (r.taps[j] + f * r.step[j]) * double(s[j]);
        odd += (r.taps[j + 1] + f * r.step[j + 1]) * double(s[j + 1]);
    }
    return even + odd;
}

inline double readBetween(const float* s, double pos) noexcept { return readBetween(fractionalReadKernel(), s, pos); }

}  // namespace korvel
