#include "engine/fractional_read.h"

#include <array>
#include <cmath>

namespace korvel {
namespace {

constexpr int TAPS = FRACTIONAL_READ_TAPS;
constexpr int STEPS = FractionalReadKernel::STEPS;  // linear between rows costs under -80 dB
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

// The taps for position pos: sinc(j - 3 - pos) under a Kaiser window four samples wide on
// either side, scaled to pass a constant exactly.
std::array<double, TAPS> tapsAt(double pos) {
    const double pi = std::acos(-1.0);
    std::array<double, TAPS> t{};
    double sum = 0;
    for (int j = 0; j < TAPS; ++j) {
        const double x = j - (TAPS / 2 - 1) - pos;
        const double sinc = std::fabs(x) > 1e-12 ? std::sin(pi * x) / (pi * x) : 1.0;
        const double r = x / (TAPS / 2);
        const double window = besselI0(BETA * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(BETA);
        t[j] = sinc * window;
        sum += t[j];
    }
    for (double& tap : t) tap /= sum;
    return t;
}

FractionalReadKernel buildKernel() {
    FractionalReadKernel k{};
    std::array<double, TAPS> next = tapsAt(0.0);
    for (int p = 0; p < STEPS; ++p) {
        auto& row = k.rows[p];
        row.taps = next;
        next = tapsAt(double(p + 1) / STEPS);
        for (int j = 0; j < TAPS; ++j) row.step[j] = next[j] - row.taps[j];
    }
    return k;
}

}  // namespace

const FractionalReadKernel& fractionalReadKernel() {
    static const FractionalReadKernel shared = buildKernel();
    return shared;
}

}  // namespace korvel
