#include "engine/halfband.h"

#include <emmintrin.h>

#include <cmath>

namespace korvel {
namespace {

// The eight allpass coefficients from the elliptic nome.
HalfBandCoefficients computeHalfBandCoefficients() {
    constexpr int N = 17;
    constexpr double q = 0.057658850681336145;  // elliptic nome
    constexpr double q4 = 0.4900230344434517;   // q^(1/4)
    constexpr double k = 0.7772513424004509;    // selectivity modulus
    const double pi = std::acos(-1.0);
    HalfBandCoefficients out;
    for (int i = 1; i <= 8; ++i) {
        // Theta-function series; the last term added is the first one not above 1e-100.
        double num = 0.0;
        for (int m = 0;; ++m) {
            const double term =
                ((m & 1) ? -1.0 : 1.0) * std::pow(q, double(m) * (m + 1)) * std::sin((2 * m + 1) * i * pi / N);
            num += term;
            if (std::fabs(term) <= 1e-100) break;
        }
        double den = 0.5;
        for (int m = 1;; ++m) {
            const double term = ((m & 1) ? -1.0 : 1.0) * std::pow(q, double(m) * m) * std::cos(2 * m * i * pi / N);
            den += term;
            if (std::fabs(term) <= 1e-100) break;
        }
        const double r = q4 * num / den;
        const double w = r * r;
        const double x = std::sqrt((1.0 - k * w) * (1.0 - w / k)) / (1.0 + w);
        out.c[i - 1] = (1.0 - x) / (1.0 + x);
    }
    return out;
}

// The sections are stored A1, B1, A2, B2, ...: section pair m holds chain A in its even slot
// and chain B in its odd one, so both chains run side by side in the two lanes of one SSE2
// register. Each lane does the scalar allpass y = c (x - y') + x' with the same operations in
// the same order, so the result is the scalar chain's to the bit.
inline __m128d chains(const HalfBandCoefficients& k, HalfBandState& s, __m128d x) noexcept {
    for (int m = 0; m < 8; m += 2) {
        const __m128d xPrev = _mm_loadu_pd(&s[m]);
        const __m128d yPrev = _mm_loadu_pd(&s[8 + m]);
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(&k.c[m]), _mm_sub_pd(x, yPrev)), xPrev);
        _mm_storeu_pd(&s[m], x);
        _mm_storeu_pd(&s[8 + m], y);
        x = y;
    }
    return x;
}

}  // namespace

const HalfBandCoefficients& halfBandCoefficients() {
    static const HalfBandCoefficients shared = computeHalfBandCoefficients();
    return shared;
}

void Up2::run(double x, double& y0, double& y1) noexcept {
    double y[2];
    _mm_storeu_pd(y, chains(halfBandCoefficients(), state, _mm_set1_pd(x)));
    y0 = y[0];
    y1 = y[1];
}

double Down2::run(double x0, double x1) noexcept {
    // Chain A takes the later sample, chain B the earlier one.
    double y[2];
    _mm_storeu_pd(y, chains(halfBandCoefficients(), state, _mm_set_pd(x0, x1)));
    return 0.5 * (y[0] + y[1]);
}

}  // namespace korvel
