#pragma once
// Uniformly sampled function tables with cubic Hermite interpolation, used for
// the fractional powers of softplus in the triode laws.

#include <climits>
#include <cmath>
#include <vector>

namespace korvel {

struct HermiteTable {
    double x0 = 0;           // abscissa of the first sample
    double inv = 1;          // samples per unit of x
    int n = 0;               // number of samples
    std::vector<double> y;   // y_i at x_i = x0 + i / inv
    std::vector<double> dy;  // dy/dx at the same points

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
    const double h = 1.0 / inv;
    const double t2 = t * t, t3 = t2 * t;
    const double y0 = y[b], y1 = y[b + 1];
    const double d0 = dy[b], d1 = dy[b + 1];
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
