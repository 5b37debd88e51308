#include "circuits/triode.h"

#include <cmath>

#include "circuits/hermite_table.h"

namespace korvel {

namespace {

// Taken once at load: a function-local static would be checked on every evaluation. The grid
// and ECC83 plate laws are inlined into the device function, so that their two independent
// table lookups overlap.
const HermiteTable& gridTable = gridLawTable();
const HermiteTable& ecc83PlateTable = plateLawTable();
const HermiteTable& ecc82PlateTable = ecc82PlateLawTable();

// i0 = 6.177e-4 * (softplus(9.901 Vgk) / 9.901)^1.314: a diode-like grid current
// with a rounded knee near 0 V.
__attribute__((always_inline)) inline void gridCurrent(double vgk, double& i0, double& di0) noexcept {
    const double x = 9.901 * vgk;
    if (x < -20) {
        i0 = 0;
        di0 = 0;
    } else if (x <= 35) {
        double y, dy;
        gridTable.eval(x, &y, &dy);
        i0 = 3.0370735940579828e-05 * y;    // 6.177e-4 / 9.901^1.314
        di0 = 0.00030070065654768085 * dy;  // 9.901 times that
    } else if (x > 35) {
        i0 = 0.0006177 * std::pow(vgk, 1.314);
        di0 = 0.0008116578000000001 * std::pow(vgk, 0.314);  // 1.314 * 6.177e-4
    } else {  // NaN falls through every comparison: keep it visible to the solver
        i0 = x;
        di0 = x;
    }
}

// ECC83 plate current: P = 0.002019059 (softplus(2.02928 (Vgk + Vpk/100)) / 2.02928)^1.26,
// times (1 - e^-Vpk) so it vanishes smoothly as the plate nears the cathode.
__attribute__((always_inline)) inline void plateEcc83(double vgk, double vpk, double& i1, double& dg, double& dp) noexcept {
    const double x = 2.02928 * (vgk + 0.01 * vpk);
    if (vpk <= 0 || x < -40) {
        i1 = dg = dp = 0;
        return;
    }
    double P, D;
    if (x <= 35) {
        double y, dy;
        ecc83PlateTable.eval(x, &y, &dy);
        P = 0.0008277479640861842 * y;  // 0.002019059 / 2.02928^1.26
        D = 0.001679732388560812 * dy;  // 2.02928 times that
    } else {
        const double E = x / 2.02928;
        P = 0.002019059 * std::pow(E, 1.26);
        D = 0.00254401434 * std::pow(E, 0.26);  // 1.26 * 0.002019059
    }
    if (vpk > 38) {  // e^-Vpk is below double resolution against 1
        i1 = P;
        dg = D;
        dp = 0.01 * D;
        return;
    }
    const double w = std::exp(-vpk);
    i1 = (1 - w) * P;
    dg = (1 - w) * D;
    dp = 0.01 * ((1 - w) * D) + w * P;
}

// ECC82 plate current, Koren form: E1 = Vpk/Kp * softplus(Kp (1/mu + Vgk / sqrt(Kvb + Vpk^2))),
// i1 = E1^1.35 / Kg1 with Kp 85.3, Kvb 992, mu 20.73, Kg1 751.3. Written as
// (Vpk/Kp)^1.35 / Kg1 times softplus(g)^1.35, the second factor and its derivative from a table.
void plateEcc82(double vgk, double vpk, double& i1, double& dg, double& dp) noexcept {
    i1 = dg = dp = 0;
    if (vpk <= 0) return;
    // One division for 1 / f, used three times; constants' reciprocals folded in: divisions sit
    // on the Newton step's critical path.
    const double rf = 1.0 / std::sqrt(vpk * vpk + 992);
    const double g = 85.3 * (vgk * rf + 0.048239266763145196);
    if (g < -40) return;
    double y, dy;  // softplus(g)^1.35 and its derivative in g
    if (g > 35) {
        y = std::pow(g, 1.35);
        dy = 1.35 * std::pow(g, 0.35);
    } else {
        ecc82PlateTable.eval(g, &y, &dy);
    }
    if (y <= 0) return;
    const double a = std::exp(1.35 * std::log(vpk * (1 / 85.3))) * (1 / 751.3);
    i1 = a * y;
    const double slope = a * dy * 85.3 * rf;  // a dy/dg times d g / d Vgk
    dg = slope;
    dp = 1.35 * i1 / vpk - slope * vgk * vpk * (rf * rf);  // d g / d Vpk = -85.3 Vgk Vpk / f^3
}

}  // namespace

void devFn(const dk::Dev& dev, const double* v, double* i, double* J) noexcept {
    double i0, di0;
    gridCurrent(v[0], i0, di0);
    double i1, dg, dp;
    if (dev.kind == 1) {
        i0 *= 0.53;
        di0 *= 0.53;
        plateEcc82(v[0], v[1], i1, dg, dp);
    } else {
        plateEcc83(v[0], v[1], i1, dg, dp);
    }
    i[0] = i0;
    i[1] = i1;
    J[0] = di0;
    J[1] = 0;
    J[2] = dg;
    J[3] = dp;
}

void smallSignal(double va, double ia, double& gm, double& rp) noexcept {
    double lo = -5, hi = 1;
    double i1, dg, dp;
    for (int k = 0; k < 80; ++k) {
        const double m = (lo + hi) / 2;
        plateEcc83(m, va, i1, dg, dp);
        if (ia < i1)
            hi = m;
        else
            lo = m;
    }
    plateEcc83((lo + hi) / 2, va, i1, dg, dp);
    gm = dg;
    rp = 1 / dp;  // va <= 0 leaves dp = 0: rp is +infinity, as a dead tube should be
}

}  // namespace korvel
