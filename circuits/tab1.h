#pragma once
// Uniformly sampled function tables with cubic Hermite interpolation, used for
// the fractional powers of softplus in the triode laws.

#include <vector>

namespace b15 {

struct Tab1 {
  double x0 = 0;          // abscissa of the first sample
  double inv = 1;         // samples per unit of x
  int n = 0;              // number of samples
  std::vector<double> y;  // y_i at x_i = x0 + i / inv
  std::vector<double> dy; // dy/dx at the same points

  // Interpolated value and derivative at x. Outside the table the end interval's
  // cubic is extrapolated; a NaN abscissa gives NaN for both.
  void eval(double x, double* yOut, double* dydx) const noexcept;
};

// softplus(x)^1.314 and its derivative on [-30, 35], 32 samples per unit.
const Tab1& tabGrid();
// softplus(x)^1.26 and its derivative on [-40, 35], 32 samples per unit.
const Tab1& tabPhi126();

}  // namespace b15
