#pragma once
#include <cmath>

#include "dk/net.h"

namespace dktest {

// Triode-like two-port (grid-cathode, plate-cathode): no grid current, plate current
// K s^1.5 with s a softplus-rounded Vgk + Vpk / mu, so that it is smooth everywhere.
constexpr double triK = 1.7e-3, triMu = 100.0, triC = 20.0;

inline double triCurrent(double vgk, double vpk, double* dg = nullptr) {
    const double z = triC * (vgk + vpk / triMu);
    const double s = (z > 35.0 ? z : std::log1p(std::exp(z))) / triC;
    const double l = z > 35.0 ? 1.0 : 1.0 / (1.0 + std::exp(-z));
    if (dg) *dg = triK * 1.5 * std::sqrt(s) * l;
    return triK * s * std::sqrt(s);
}

inline void triDev(const dk::Dev&, const double* v, double* i, double* J) noexcept {
    double d = 0.0;
    i[0] = 0.0;
    i[1] = triCurrent(v[0], v[1], &d);
    J[0] = 0.0;
    J[1] = 0.0;
    J[2] = d;
    J[3] = d / triMu;
}

// Two cross-coupled transconductances cancel the node conductances: G = [[1, 1], [1, 1]],
// a network that cannot be compiled.
inline dk::Net singularNet() {
    dk::Net n;
    n.r("a", "0", 1.0);
    n.r("b", "0", 1.0);
    n.transconductances.push_back({1, 0, 2, 0, 1.0});
    n.transconductances.push_back({2, 0, 1, 0, 1.0});
    n.out("a", "b");
    return n;
}

}  // namespace dktest
