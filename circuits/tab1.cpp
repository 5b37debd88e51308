#include "circuits/tab1.h"

#include <climits>
#include <cmath>

#include "circuits/softplus.h"

namespace b15 {

void Tab1::eval(double x, double* yOut, double* dydx) const noexcept {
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
  *dydx = ((6 * t2 - 6 * t) * (y0 - y1) + h * d0 * (3 * t2 - 4 * t + 1) +
           h * d1 * (3 * t2 - 2 * t)) * inv;
}

namespace {

// softplus(x)^p with derivative logistic(x) * p * softplus(x)^(p-1), sampled.
Tab1 makePowerTable(double x0, int n, double p, double pMinus1) {
  Tab1 t;
  t.x0 = x0;
  t.inv = 32;
  t.n = n;
  t.y.resize(n);
  t.dy.resize(n);
  for (int i = 0; i < n; ++i) {
    const double x = i / 32.0 + x0;
    const double s = korvel::softplus(x);
    t.y[i] = std::pow(s, p);
    t.dy[i] = korvel::logistic(x) * p * std::pow(s, pMinus1);
  }
  return t;
}

}  // namespace

// Function-local statics: built once on first use, thread-safe since C++11.
const Tab1& tabGrid() {
  static const Tab1 t = makePowerTable(-30, 2081, 1.314, 0.31400000000000006);
  return t;
}

const Tab1& tabPhi126() {
  static const Tab1 t = makePowerTable(-40, 2401, 1.26, 0.26);
  return t;
}

}  // namespace b15
