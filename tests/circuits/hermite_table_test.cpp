/*
 * Tests the interpolation table in two ways: on a cubic, where the right answer is known exactly,
 * and on the grid and plate law tables, against powers of softplus computed directly. Values and
 * derivatives are checked together, since eval returns both.
 */
#include "circuits/hermite_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Cubic Hermite interpolation reproduces a cubic exactly, so a table of one
// checks interval choice, the basis and the extrapolation at both ends.
korvel::HermiteTable cubicTable() {
    std::vector<double> y, dy;
    for (int i = 0; i < 9; ++i) {  // x = -1 .. 1
        const double x = -1 + i / 4.0;
        y.push_back(x * x * x - 2 * x + 0.5);
        dy.push_back(3 * x * x - 2);
    }
    // Start -1 and 4 samples per unit: the nine samples lie 0.25 apart. For x = -0.93, (-0.93 + 1)
    // * 4 = 0.28 falls in the first interval.
    return korvel::HermiteTable(-1, 4, y, dy);
}

TEST(HermiteTable, ReproducesACubicInsideAndBeyondBothEnds) {
    const korvel::HermiteTable t = cubicTable();
    for (double x : {-1.7, -1.0, -0.93, -0.25, 0.0, 0.1, 0.6, 0.99, 1.0, 1.4, 3.0}) {
        double y, d;
        t.eval(x, &y, &d);
        EXPECT_NEAR(y, x * x * x - 2 * x + 0.5, 1e-12) << x;
        EXPECT_NEAR(d, 3 * x * x - 2, 1e-12) << x;
    }
}

TEST(HermiteTable, NaNAbscissaGivesNaN) {
    const korvel::HermiteTable t = cubicTable();
    double y = 0, d = 0;
    t.eval(std::numeric_limits<double>::quiet_NaN(), &y, &d);
    EXPECT_TRUE(std::isnan(y));
    EXPECT_TRUE(std::isnan(d));
}

// Above 35 the exact result exceeds x by less than e^-35, about 6e-16, which is lost in a double
// of that size.
double softplus(double x) { return x > 35 ? x : std::log1p(std::exp(x)); }
double logistic(double x) { return x > 35 ? 1 : 1 / (1 + std::exp(-x)); }

// The tables against the direct fractional powers, between the samples too.
TEST(HermiteTable, TablesMatchSoftplusPowersAcrossTheirRange) {
    struct Row {
        const char* name;
        const korvel::HermiteTable& tab;
        double p, lo, hi;
    };
    const Row rows[] = {{"grid", korvel::gridLawTable(), 1.314, -30, 35},
                        {"plate", korvel::plateLawTable(), 1.26, -40, 35},
                        {"ECC82 plate", korvel::ecc82PlateLawTable(), 1.35, -40, 35}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.tab.x0, r.lo) << r.name;
        EXPECT_EQ(r.tab.x0 + (r.tab.n - 1) / r.tab.inv, r.hi) << r.name;
        double worst = 0, worstD = 0;
        for (double x = r.lo; x <= r.hi; x += 0.0123) {
            double y, d;
            r.tab.eval(x, &y, &d);
            const double s = softplus(x);
            const double ye = std::pow(s, r.p);
            // Chain rule: the slope of softplus is logistic, so s^p has the slope p * s^(p-1) *
            // logistic(x).
            const double de = logistic(x) * r.p * std::pow(s, r.p - 1);
            // The error is relative because at x = -40 the first plate law is near e^(-40 * 1.26),
            // about 1e-22, where an absolute bound of 2e-8 would pass even a zero.
            worst = std::max(worst, std::abs(y - ye) / ye);
            worstD = std::max(worstD, std::abs(d - de) / de);
        }
        EXPECT_LT(worst, 2e-8) << r.name;
        EXPECT_LT(worstD, 2e-6) << r.name;
    }
}

}  // namespace
