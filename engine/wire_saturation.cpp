#include "engine/wire_saturation.h"

#include <emmintrin.h>

#include <cmath>

namespace korvel {

namespace {

// Lambert's continued fraction u / (1 + u^2 / (3 + u^2 / (5 + ...))) to depth 16, as one
// rational function u P(s) / Q(s) of s = u^2; within 1e-12 of tanh for |u| <= 9.
constexpr double P[] = {1.0,
                        0.15151515151515152,
                        0.005930270446399479,
                        9.181277256916856e-05,
                        6.539371265610296e-07,
                        2.21942297499501e-09,
                        3.374008779256628e-12,
                        1.8361952540172124e-15,
                        1.5791152855325184e-19};
constexpr double Q[] = {1.0,
                        0.48484848484848486,
                        0.03421309872922776,
                        0.0008179683374344109,
                        8.501182645293386e-06,
                        4.18519760999059e-08,
                        9.649665108673956e-11,
                        9.180976270086063e-14,
                        2.416046386864753e-17};
constexpr int DEGREE = 8;
constexpr double RATIONAL_LIMIT = 9.0;

// The coefficients twice over, one pair per SSE2 load.
struct alignas(16) Pairs {
    double p[DEGREE + 1][2], q[DEGREE + 1][2];
};
constexpr Pairs pairs() {
    Pairs t{};
    for (int k = 0; k <= DEGREE; ++k) {
        t.p[k][0] = t.p[k][1] = P[k];
        t.q[k][0] = t.q[k][1] = Q[k];
    }
    return t;
}
constexpr Pairs PAIRS = pairs();

}  // namespace

double fastTanh(double u) noexcept {
    if (!(std::fabs(u) <= RATIONAL_LIMIT)) return std::tanh(u);
    const double s = u * u;
    double p = P[DEGREE], q = Q[DEGREE];
    for (int k = DEGREE - 1; k >= 0; --k) {
        p = P[k] + s * p;
        q = Q[k] + s * q;
    }
    return u * p / q;
}

void fastTanhPair(double& a, double& b) noexcept {
    if (!(std::fabs(a) <= RATIONAL_LIMIT) || !(std::fabs(b) <= RATIONAL_LIMIT)) {
        a = fastTanh(a);
        b = fastTanh(b);
        return;
    }
    const __m128d u = _mm_set_pd(b, a);
    const __m128d s = _mm_mul_pd(u, u);
    __m128d p = _mm_load_pd(PAIRS.p[DEGREE]), q = _mm_load_pd(PAIRS.q[DEGREE]);
#pragma GCC unroll 8
    for (int k = DEGREE - 1; k >= 0; --k) {
        p = _mm_add_pd(_mm_load_pd(PAIRS.p[k]), _mm_mul_pd(s, p));
        q = _mm_add_pd(_mm_load_pd(PAIRS.q[k]), _mm_mul_pd(s, q));
    }
    const __m128d y = _mm_div_pd(_mm_mul_pd(u, p), q);
    a = _mm_cvtsd_f64(y);
    b = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
}

double WireSaturation::delay() noexcept {
    // A half-band pair delays low frequencies by the sum of (1 - c) / (1 + c) over its
    // sections, in samples of its lower rate; the inner pair runs at twice the drum rate.
    double outer = 0, inner = 0;
    for (double c : halfBandCoefficients().c) outer += (1 - c) / (1 + c);
    for (double c : shortHalfBandCoefficients().c) inner += (1 - c) / (1 + c);
    return outer + inner / 2;
}

double WireSaturation::run(double x, double level) noexcept {
    double twice[2], four[4];
    up_.run(x, twice[0], twice[1]);
    innerUp_.run(twice[0], four[0], four[1]);
    innerUp_.run(twice[1], four[2], four[3]);
    if (level != level_) {
        level_ = level;
        inverse_ = 1.0 / level;
    }
    for (double& v : four) v *= inverse_;
    fastTanhPair(four[0], four[1]);
    fastTanhPair(four[2], four[3]);
    for (double& v : four) v *= level;
    twice[0] = innerDown_.run(four[0], four[1]);
    twice[1] = innerDown_.run(four[2], four[3]);
    return down_.run(twice[0], twice[1]);
}

}  // namespace korvel
