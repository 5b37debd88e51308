#include "engine/halfband.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

namespace korvel {
namespace {

// Allpass coefficients of an elliptic half-band of `count` sections (order N = 2 count + 1)
// from its nome q (q4 = q^(1/4)) and selectivity modulus k.
template <size_t count>
std::array<double, count> ellipticAllpass(double q, double q4, double k) {
    constexpr int N = 2 * int(count) + 1;
    const double pi = std::acos(-1.0);
    std::array<double, count> out{};
    for (int i = 1; i <= int(count); ++i) {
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
        out[i - 1] = (1.0 - x) / (1.0 + x);
    }
    return out;
}

// The eight allpass coefficients: order 17, transition band 0.04 of the high rate.
HalfBandCoefficients computeHalfBandCoefficients() {
    constexpr double q = 0.057658850681336145;  // elliptic nome
    constexpr double q4 = 0.4900230344434517;   // q^(1/4)
    constexpr double k = 0.7772513424004509;    // selectivity modulus
    return {ellipticAllpass<8>(q, q4, k)};
}

// The three coefficients of a half-band whose transition band, centred on a quarter of the
// high rate, is `width` of it wide: its modulus and nome, then the same series.
std::array<double, 3> shortCoefficients(double width) {
    const double pi = std::acos(-1.0);
    const double t = std::tan((1.0 - 2.0 * width) * pi / 4.0);
    const double k = t * t;
    const double root = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    return ellipticAllpass<3>(q, std::pow(q, 0.25), k);
}

// One first-order allpass section, y = c (x - y') + x', with its previous input and output.
inline double allpass(double c, double x, double& xPrev, double& yPrev) noexcept {
    const double y = c * (x - yPrev) + xPrev;
    xPrev = x;
    yPrev = y;
    return y;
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

const ShortHalfBandCoefficients& shortHalfBandCoefficients() {
    static const ShortHalfBandCoefficients shared{shortCoefficients(0.25)};
    return shared;
}

void ShortUp2::run(double x, double& y0, double& y1) noexcept {
    const auto& c = shortHalfBandCoefficients().c;
    y0 = allpass(c[2], allpass(c[0], x, state[0], state[3]), state[2], state[5]);
    y1 = allpass(c[1], x, state[1], state[4]);
}

double ShortDown2::run(double x0, double x1) noexcept {
    // Chain A takes the later sample, chain B the earlier one.
    const auto& c = shortHalfBandCoefficients().c;
    const double a = allpass(c[2], allpass(c[0], x1, state[0], state[3]), state[2], state[5]);
    const double b = allpass(c[1], x0, state[1], state[4]);
    return 0.5 * (a + b);
}

}  // namespace korvel
