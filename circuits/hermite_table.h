#pragma once
// Uniformly sampled function tables with cubic Hermite interpolation, used for
// the fractional powers of softplus in the triode laws.

#include <climits>
#include <cmath>
#include <vector>

namespace korvel {

struct HermiteTable {
    double x0 = 0;   // abscissa of the first sample
    double inv = 1;  // samples per unit of x
    double h = 1;    // 1 / inv, the sample spacing
    int n = 0;       // number of samples
    // y_i and dy/dx at x_i = x0 + i / inv, side by side: one interval's four figures share a
    // cache line more often than from two arrays.
    std::vector<double> knots;

    HermiteTable() = default;
    // Samples y and their slopes dy, both of the same length, from x0 on at perUnit per unit.
    HermiteTable(double x0, double perUnit, const std::vector<double>& y, const std::vector<double>& dy);

    // Interpolated value and derivative at x. Outside the table the end interval's
    // cubic is extrapolated; a NaN abscissa gives NaN for both.
    void eval(double x, double* yOut, double* dydx) const noexcept;
};

// Inline: the triode laws call it several times per Newton step, on the critical path.
inline void HermiteTable::eval(double x, double* yOut, double* dydx) const noexcept {
    const double u = (x - x0) * inv;
    if (std::isnan(u)) {  // converting NaN to int is undefined: let it propagate
        *yOut = u;
        *dydx = u;
        return;
    }
    // Truncation toward zero; out of int range counts as INT_MIN (then clamped to 0).
    int b = (u > -2147483649.0 && u < 2147483648.0) ? static_cast<int>(u) : INT_MIN;
    if (b < 0) b = 0;
    if (b > n - 2) b = n - 2;
    const double t = u - b;
    const double t2 = t * t, t3 = t2 * t;
    const double* k = knots.data() + 2 * b;
    const double y0 = k[0], d0 = k[1], y1 = k[2], d1 = k[3];
    // Cubic Hermite: h00 y0 + h10 h d0 + h01 y1 + h11 h d1.
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2;
    const double h11 = t3 - t2;
    *yOut = h00 * y0 + h10 * h * d0 + h01 * y1 + h11 * h * d1;
    *dydx = ((6 * t2 - 6 * t) * (y0 - y1) + h * d0 * (3 * t2 - 4 * t + 1) + h * d1 * (3 * t2 - 2 * t)) * inv;
}

// softplus(x)^1.314 and its derivative on [-30, 35], 32 samples per unit: the triodes' grid-current law.
const HermiteTable& gridLawTable();
// softplus(x)^1.26 and its derivative on [-40, 35], 32 samples per unit: the ECC83 plate-current law.
const HermiteTable& plateLawTable();
// softplus(x)^1.35 and its derivative on [-40, 35], 32 samples per unit: the ECC82 plate-current law.
const HermiteTable& ecc82PlateLawTable();

}  // namespace korvel
