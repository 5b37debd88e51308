/*
 * Samples fractional powers of softplus together with their analytic slopes, so that the triode
 * laws can interpolate instead of calling pow. Each table is built when its accessor is first
 * called and shared from then on.
 */
#include "circuits/hermite_table.h"

#include <cmath>

#include "circuits/softplus.h"

namespace korvel {

namespace {

// softplus(x)^p with derivative logistic(x) * p * softplus(x)^(p-1), sampled.
HermiteTable makePowerTable(double x0, int n, double p, double pMinus1) {
    std::vector<double> y(n), dy(n);
    for (int i = 0; i < n; ++i) {
        // Steps of 1/32 are exact in binary, so the abscissas carry no rounding error.
        const double x = i / 32.0 + x0;
        const double s = softplus(x);
        y[i] = std::pow(s, p);
        dy[i] = logistic(x) * p * std::pow(s, pMinus1);
    }
    return HermiteTable(x0, 32, y, dy);
}

}  // namespace

HermiteTable::HermiteTable(double x0_, double perUnit, const std::vector<double>& y, const std::vector<double>& dy)
    : x0(x0_), inv(perUnit), h(1.0 / perUnit), n(static_cast<int>(y.size())), knots(2 * y.size()) {
    // Value and slope alternate, so eval finds interval b's four figures from index 2b on.
    for (std::size_t i = 0; i < y.size(); ++i) {
        knots[2 * i] = y[i];
        knots[2 * i + 1] = dy[i];
    }
}

// Function-local statics: built once on first use, thread-safe since C++11.
const HermiteTable& gridLawTable() {
    // 2081 samples are 65 units of 32 intervals plus the end point, from -30 to 35.
    static const HermiteTable t = makePowerTable(-30, 2081, 1.314, 0.31400000000000006);
    return t;
}

const HermiteTable& plateLawTable() {
    static const HermiteTable t = makePowerTable(-40, 2401, 1.26, 0.26);
    return t;
}

const HermiteTable& ecc82PlateLawTable() {
    static const HermiteTable t = makePowerTable(-40, 2401, 1.35, 0.3500000000000001);
    return t;
}

}  // namespace korvel
