#include "engine/fractional_read.h"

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

// Row p holds the taps for the position p / STEPS: sinc(j - 3 - pos) under a Kaiser window
// four samples wide on either side, scaled to pass a constant exactly.
FractionalReadKernel buildKernel() {
    const double pi = std::acos(-1.0);
    FractionalReadKernel k{};
    for (int p = 0; p <= STEPS; ++p) {
        const double pos = double(p) / STEPS;
        double sum = 0;
        auto& row = k.rows[p];
        for (int j = 0; j < TAPS; ++j) {
            const double x = j - (TAPS / 2 - 1) - pos;
            const double sinc = std::fabs(x) > 1e-12 ? std::sin(pi * x) / (pi * x) : 1.0;
            const double r = x / (TAPS / 2);
            const double window = besselI0(BETA * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(BETA);
            row[j] = sinc * window;
            sum += row[j];
        }
        for (double& tap : row) tap /= sum;
    }
    return k;
}

}  // namespace

const FractionalReadKernel& fractionalReadKernel() {
    static const FractionalReadKernel shared = buildKernel();
    return shared;
}

}  // namespace korvel
