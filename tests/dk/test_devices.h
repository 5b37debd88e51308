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

// Self-biased triode stage around triDev, ports (g, k) and (p, k): the grid driven from input 0
// through sourceOhms, or through couplingIn into a 1 M grid leak when that is given; the plate
// fed from input 1, the supply, through stagePlateOhms; stageCathodeOhms from cathode to ground,
// bypassed by `bypass`; the plate coupled through couplingOut into 1 M at node "o". A capacitor
// given as 0 is left out. No outputs: each user probes what it needs.
constexpr double stagePlateOhms = 1e5, stageCathodeOhms = 1.5e3;

struct StageParts {
    double sourceOhms = 1e3;
    double couplingIn = 0.0;
    double bypass = 2.2e-5;
    double couplingOut = 4.7e-8;
};

inline dk::Net triodeStage(const StageParts& parts = {}) {
    dk::Net n;
    if (parts.couplingIn > 0) {
        n.srcs.push_back({n.n("in"), parts.sourceOhms, 0});
        n.c("in", "g", parts.couplingIn);
        n.r("g", "0", 1e6);
    } else {
        n.srcs.push_back({n.n("g"), parts.sourceOhms, 0});
    }
    n.srcs.push_back({n.n("p"), stagePlateOhms, 1});
    n.r("k", "0", stageCathodeOhms);
    if (parts.bypass > 0) n.c("k", "0", parts.bypass);
    n.ports.push_back({n.n("g"), n.n("k")});
    n.ports.push_back({n.n("p"), n.n("k")});
    if (parts.couplingOut > 0) {
        n.c("p", "o", parts.couplingOut);
        n.r("o", "0", 1e6);
    }
    return n;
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
