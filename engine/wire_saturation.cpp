#include "engine/wire_saturation.h"

#include <cmath>

namespace korvel {

double fastTanh(double u) noexcept {
    // Lambert's continued fraction u / (1 + u^2 / (3 + u^2 / (5 + ...))) to depth 16, as one
    // rational function of s = u^2; within 1e-12 of tanh for |u| <= 9, the library beyond.
    if (!(std::fabs(u) <= 9.0)) return std::tanh(u);
    const double s = u * u;
    const double p = 1.0 + s * (0.15151515151515152 +
                                s * (0.005930270446399479 +
                                     s * (9.181277256916856e-05 +
                                          s * (6.539371265610296e-07 +
                                               s * (2.21942297499501e-09 +
                                                    s * (3.374008779256628e-12 + s * (1.8361952540172124e-15 +
                                                                                      s * 1.5791152855325184e-19)))))));
    const double q = 1.0 + s * (0.48484848484848486 +
                                s * (0.03421309872922776 +
                                     s * (0.0008179683374344109 +
                                          s * (8.501182645293386e-06 +
                                               s * (4.18519760999059e-08 +
                                                    s * (9.649665108673956e-11 +
                                                         s * (9.180976270086063e-14 + s * 2.416046386864753e-17)))))));
    return u * p / q;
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
    const double inv = 1.0 / level;
    for (double& v : four) v = level * fastTanh(v * inv);
    twice[0] = innerDown_.run(four[0], four[1]);
    twice[1] = innerDown_.run(four[2], four[3]);
    return down_.run(twice[0], twice[1]);
}

}  // namespace korvel
