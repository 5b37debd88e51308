#pragma once
// softplus(x) = ln(1 + e^x) and its derivative, the logistic function; above 35
// they are x and 1 to double precision, and e^x would only lose digits there.

#include <cmath>

namespace korvel {

inline double softplus(double x) noexcept { return x > 35 ? x : std::log1p(std::exp(x)); }

inline double logistic(double x) noexcept {
    if (x > 35) return 1.0;
    const double e = std::exp(x);
    return e / (1 + e);
}

}  // namespace korvel
