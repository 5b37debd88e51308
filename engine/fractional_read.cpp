#include "engine/fractional_read.h"

#include <array>
#include <cmath>

namespace korvel {
namespace {

constexpr int TAPS = FRACTIONAL_READ_TAPS;
constexpr int STEPS = 64;  // tabulated positions; linear between them costs under -80 dB
constexpr double BETA = 7;

// Modified Bessel function I0 by its power series.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

using Table = std::array<std::array<double, TAPS>, STEPS + 1>;

// Row p holds the taps for the position p / STEPS: sinc(j - 3 - pos) under a Kaiser window
// four samples wide on either side, scaled to pass a constant exactly.
Table buildTable() {
    const double pi = std::acos(-1.0);
    Table t{};
    for (int p = 0; p <= STEPS; ++p) {
        const double pos = double(p) / STEPS;
        double sum = 0;
        for (int j = 0; j < TAPS; ++j) {
            const double x = j - (TAPS / 2 - 1) - pos;
            const double sinc = std::fabs(x) > 1e-12 ? std::sin(pi * x) / (pi * x) : 1.0;
            const double r = x / (TAPS / 2);
            const double window = besselI0(BETA * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(BETA);
            t[p][j] = sinc * window;
            sum += t[p][j];
        }
        for (double& tap : t[p]) tap /= sum;
    }
    return t;
}

const Table& table() {
    static const Table shared = buildTable();
    return shared;
}

}  // namespace

double readBetween(const float* s, double pos) noexcept {
    const Table& t = table();
    const double a = pos * STEPS;
    int row = int(a);
    if (row > STEPS - 1) row = STEPS - 1;
    if (row < 0) row = 0;
    const double f = a - row;
    const std::array<double, TAPS>& lo = t[row];
    const std::array<double, TAPS>& hi = t[row + 1];
    double y = 0;
    for (int j = 0; j < TAPS; ++j) y += (lo[j] + f * (hi[j] - lo[j])) * double(s[j]);
    return y;
}

}  // namespace korvel
