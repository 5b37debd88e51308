/*
 * Checks the triode current laws and their derivatives against formulas written out independently
 * here, and the small-signal values against worked operating points. Most tests go through run(),
 * which evaluates one tube at a given grid and plate voltage, both relative to the cathode. The
 * closed forms serve as the reference for currents, while finite differences of the currents
 * themselves serve as the reference for the Jacobian. The remaining tests cover the edges:
 * cut-off, the end of the tables, unknown kinds and NaN.
 */
#include "circuits/triode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Index 0 of i is the grid current and index 1 the plate current. J is stored by rows: dIg/dVgk,
// dIg/dVpk, dIp/dVgk, dIp/dVpk.
struct Eval {
    double i[2], J[4];
};

Eval run(int kind, double vgk, double vpk) {
    dk::Dev dev{};
    dev.kind = kind;
    dev.np = 2;
    const double v[2] = {vgk, vpk};
    Eval e;
    korvel::devFn(dev, v, e.i, e.J);
    return e;
}

// ln(1 + e^x). Above 35 the difference from x is under e^-35, about 6e-16, too small to change a
// double of that size, and returning x keeps exp from overflowing.
double softplus(double x) { return x > 35 ? x : std::log1p(std::exp(x)); }

// Closed forms written from the tube laws, without the tables.
double gridExact(double vgk) {
    // The grid current is cut to exactly 0 below x = -20, which is about Vgk = -2.02 V.
    const double x = 9.901 * vgk;
    return x < -20 ? 0 : 6.177e-4 * std::pow(softplus(x) / 9.901, 1.314);
}
// Plate current before the 1 - e^-Vpk factor, which callers apply themselves. At Vgk = -1 and Vpk
// = 250 the drive is -1 + 2.5 = 1.5 V, x is about 3.04 and the result about 3.43 mA, the figure
// expected in the operating point table below.
double ecc83Unfactored(double vgk, double vpk) {
    const double x = 2.02928 * (vgk + vpk / 100);
    return 0.002019059 * std::pow(softplus(x) / 2.02928, 1.26);
}

TEST(TriodeLaw, CurrentsAgreeWithClosedForms) {
    struct Row {
        int kind;
        double vgk, vpk;
    };
    const Row rows[] = {{0, -1.0, 250}, {0, -3.0, 120}, {0, 0.3, 80},  {0, -0.2, 20}, {0, 2.0, 300}, {0, -1.5, 5},
                        {1, -8.0, 250}, {1, -0.5, 60},  {1, 0.4, 200}, {1, -20, 300}, {0, 4.0, 60},  {1, 5.0, 150}};
    for (const Row& r : rows) {
        const Eval e = run(r.kind, r.vgk, r.vpk);
        const double g = gridExact(r.vgk) * (r.kind == 1 ? 0.53 : 1.0);
        // The absolute term keeps the tolerance above zero in rows where the grid is cut off and g
        // is 0, such as Vgk = -3.
        EXPECT_NEAR(e.i[0], g, 1e-8 * g + 1e-18) << r.kind << " " << r.vgk << " " << r.vpk;
        if (r.kind == 0) {
            const double p = (1 - std::exp(-r.vpk)) * ecc83Unfactored(r.vgk, r.vpk);
            EXPECT_NEAR(e.i[1], p, 1e-8 * p) << r.vgk << " " << r.vpk;
        } else {
            // The 992 keeps f at 31.5 or more, so Vgk / f stays bounded as the plate voltage
            // falls. At Vgk = 0 and Vpk = 100, e1 is about 4.84 and the current about 11.2 mA.
            const double f = std::sqrt(r.vpk * r.vpk + 992);
            const double e1 = r.vpk / 85.3 * softplus(85.3 * (1 / 20.73 + r.vgk / f));
            const double p = std::pow(e1, 1.35) / 751.3;
            EXPECT_NEAR(e.i[1], p, 1e-7 * p) << r.vgk << " " << r.vpk;
        }
    }
}

TEST(TriodeLaw, JacobianMatchesFiniteDifferences) {
    struct Row {
        int kind;
        double vgk, vpk;
    };
    // Vpk is at least 0.5 V in these rows, so stepping it down by h does not cross zero, where the
    // plate current is cut off.
    const Row rows[] = {{0, -1.0, 250}, {0, 0.1, 150}, {0, -0.9, 3}, {0, 0.6, 40},  {0, 4.0, 200},
                        {1, -6.0, 250}, {1, 0.0, 100}, {1, -0.3, 4}, {1, 0.8, 300}, {0, -1.9, 0.5}};
    const double h = 1e-6;
    for (const Row& r : rows) {
        const Eval e = run(r.kind, r.vgk, r.vpk);
        const Eval gp = run(r.kind, r.vgk + h, r.vpk), gm = run(r.kind, r.vgk - h, r.vpk);
        const Eval pp = run(r.kind, r.vgk, r.vpk + h), pm = run(r.kind, r.vgk, r.vpk - h);
        const double fd[4] = {(gp.i[0] - gm.i[0]) / (2 * h), (pp.i[0] - pm.i[0]) / (2 * h),
                              (gp.i[1] - gm.i[1]) / (2 * h), (pp.i[1] - pm.i[1]) / (2 * h)};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(e.J[k], fd[k], 1e-5 * std::abs(fd[k]) + 1e-12)
                << "kind " << r.kind << " at " << r.vgk << ", " << r.vpk << " entry " << k;
        // Exactly zero, since the grid law does not involve the plate voltage.
        EXPECT_EQ(e.J[1], 0.0);
    }
}

TEST(TriodeLaw, DatasheetLikeOperatingPoints) {
    struct Row {
        int kind;
        double vgk, vpk;
        int port;
        double expected, tol;
    };
    const Row rows[] = {
        {0, -1.0, 250, 1, 3.43e-3, 0.01e-3}, {0, -2.0, 250, 1, 1.18e-3, 0.01e-3}, {1, 0.0, 100, 1, 11.2e-3, 0.1e-3},
        {1, -8.0, 250, 1, 11.0e-3, 0.1e-3},  {0, 0.5, 100, 0, 0.25e-3, 0.01e-3},  {0, 1.0, 100, 0, 0.62e-3, 0.01e-3},
        {0, -0.5, 100, 0, 45e-9, 1e-9},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(run(r.kind, r.vgk, r.vpk).i[r.port], r.expected, r.tol) << r.kind << " " << r.vgk << " " << r.vpk;
}

TEST(TriodeLaw, PlateCurrentVanishesAtOrBelowZeroPlateVoltage) {
    for (int kind : {0, 1})
        for (double vpk : {0.0, -1e-9, -50.0}) {
            const Eval e = run(kind, 0.5, vpk);
            EXPECT_EQ(e.i[1], 0.0);
            EXPECT_EQ(e.J[2], 0.0);
            // At Vpk = 0 the factor 1 - e^-Vpk would still have a slope of 1, so a zero here shows
            // that 0 V itself belongs to the cut-off side.
            EXPECT_EQ(e.J[3], 0.0);
            EXPECT_GT(e.i[0], 0.0);  // the grid still conducts
        }
    // Near the cathode the ECC83 law is scaled by 1 - e^-Vpk.
    EXPECT_NEAR(run(0, -0.2, 1.0).i[1], (1 - std::exp(-1.0)) * ecc83Unfactored(-0.2, 1.0),
                1e-9 * ecc83Unfactored(-0.2, 1.0));
}

TEST(TriodeLaw, TableAndClosedFormMeetAtTheirBoundary) {
    // Grid: x = 9.901 Vgk = 35; plate: x = 2.02928 (Vgk + Vpk/100) = 35.
    const double vg = 35 / 9.901;
    // nextafter moves up by a single double, so the two evaluations lie on either side of the
    // boundary and a larger difference than the tolerance means a jump between table and closed
    // form.
    const Eval at = run(0, vg, 100), above = run(0, std::nextafter(vg, 10.0), 100);
    EXPECT_NEAR(at.i[0], above.i[0], 1e-9 * at.i[0]);
    EXPECT_NEAR(at.J[0], above.J[0], 1e-6 * at.J[0]);
    // The 1.0 taken off is Vpk / 100 at 100 V, leaving a grid voltage of about 16.2 V.
    const double vgp = 35 / 2.02928 - 1.0;
    const Eval pAt = run(0, vgp, 100), pAbove = run(0, std::nextafter(vgp, 30.0), 100);
    EXPECT_NEAR(pAt.i[1], pAbove.i[1], 1e-9 * pAt.i[1]);
    EXPECT_NEAR(pAt.J[2], pAbove.J[2], 1e-6 * pAt.J[2]);
}

TEST(TriodeLaw, AnyKindOtherThanOneIsAnEcc83) {
    const Eval ref = run(0, -1.0, 200);
    for (int kind : {-1, 2, 7}) {
        const Eval e = run(kind, -1.0, 200);
        EXPECT_EQ(e.i[0], ref.i[0]);
        EXPECT_EQ(e.i[1], ref.i[1]);
    }
    // Guards against the loop above passing merely because kind is ignored.
    EXPECT_NE(run(1, -1.0, 200).i[1], ref.i[1]);
}

TEST(TriodeLaw, NaNPortVoltagesGiveNaNCurrents) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int kind : {0, 1}) {
        EXPECT_TRUE(std::isnan(run(kind, nan, 100).i[0])) << kind;
        EXPECT_TRUE(std::isnan(run(kind, nan, 100).i[1])) << kind;
        // Only the plate current is checked here, because a NaN plate voltage does not enter the
        // grid law.
        EXPECT_TRUE(std::isnan(run(kind, -1, nan).i[1])) << kind;
    }
}

TEST(SmallSignal, PreampAndOutputStageOperatingPoints) {
    struct Row {
        double va, ia, gm, rp;
    };
    // The expected columns are tied by rp = 100 / gm: 100 / 1.362e-3 is about 73.4k.
    const Row rows[] = {{120, 8.5e-4, 1.362e-3, 73.4e3}, {125, 7.2e-4, 1.216e-3, 82.2e3}};
    for (const Row& r : rows) {
        double gm = 0, rp = 0;
        korvel::smallSignal(r.va, r.ia, gm, rp);
        EXPECT_NEAR(gm, r.gm, 0.001e-3) << r.va;
        EXPECT_NEAR(rp, r.rp, 0.1e3) << r.va;
        EXPECT_NEAR(gm * rp, 100.0, 1e-6) << r.va;  // mu of the ECC83 law
    }
}

TEST(SmallSignal, DeadPlateGivesZeroTransconductanceAndInfiniteResistance) {
    // Starting from 1 makes the test fail if either output is left unwritten.
    double gm = 1, rp = 1;
    korvel::smallSignal(0, 1e-3, gm, rp);
    EXPECT_EQ(gm, 0.0);
    EXPECT_TRUE(std::isinf(rp) && rp > 0);
}

}  // namespace
