#include "circuits/hermite_table.h"

#include <cmath>

#include "circuits/softplus.h"

namespace korvel {

namespace {

// softplus(x)^p with derivative logistic(x) * p * softplus(x)^(p-1), sampled.
HermiteTable makePowerTable(double x0, int n, double p, double pMinus1) {
    HermiteTable t;
    t.x0 = x0;
    t.inv = 32;
    t.n = n;
    t.y.resize(n);
    t.dy.resize(n);
    for (int i = 0; i < n; ++i) {
        const double x = i / 32.0 + x0;
        const double s = softplus(x);
        t.y[i] = std::pow(s, p);
        t.dy[i] = logistic(x) * p * std::pow(s, pMinus1);
    }
    return t;
}

}  // namespace

// Function-local statics: built once on first use, thread-safe since C++11.
const HermiteTable& gridLawTable() {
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
