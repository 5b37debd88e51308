#include "engine/halfband.h"

#include <cmath>

namespace korvel {

HBCoef computeHBCoef()
{
    constexpr int N = 17;
    constexpr double q = 0.057658850681336145;     // elliptic nome
    constexpr double q4 = 0.4900230344434517;      // q^(1/4)
    constexpr double k = 0.7772513424004509;       // selectivity modulus
    const double pi = std::acos(-1.0);
    HBCoef out;
    for (int i = 1; i <= 8; ++i) {
        // Theta-function series; the last term added is the first one not above 1e-100.
        double num = 0.0;
        for (int m = 0;; ++m) {
            const double term = ((m & 1) ? -1.0 : 1.0) * std::pow(q, double(m) * (m + 1))
                                * std::sin((2 * m + 1) * i * pi / N);
            num += term;
            if (std::fabs(term) <= 1e-100) break;
        }
        double den = 0.5;
        for (int m = 1;; ++m) {
            const double term = ((m & 1) ? -1.0 : 1.0) * std::pow(q, double(m) * m)
                                * std::cos(2 * m * i * pi / N);
            den += term;
            if (std::fabs(term) <= 1e-100) break;
        }
        const double r = q4 * num / den;
        const double w = r * r;
        const double x = std::sqrt((1.0 - k * w) * (1.0 - w / k)) / (1.0 + w);
        out.c[i - 1] = (1.0 - x) / (1.0 + x);
    }
    return out;
}

const HBCoef& hbCoef()
{
    static const HBCoef shared = computeHBCoef();
    return shared;
}

namespace {

// First-order allpass (c + z^-1) / (1 + c z^-1): y = c (x - y') + x'.
inline double allpass(double c, double x, double& xPrev, double& yPrev) noexcept
{
    const double y = c * (x - yPrev) + xPrev;
    xPrev = x;
    yPrev = y;
    return y;
}

// Section n of the interleaved order A1, B1, ..., B4 uses coefficient c_n.
inline double chain(const HBCoef& k, HBState& s, int first, double x) noexcept
{
    for (int n = first; n < 8; n += 2) x = allpass(k.c[n], x, s[n], s[8 + n]);
    return x;
}

}  // namespace

void Up2::run(double x, double& y0, double& y1) noexcept
{
    const HBCoef& k = hbCoef();
    y0 = chain(k, state, 0, x);
    y1 = chain(k, state, 1, x);
}

double Down2::run(double x0, double x1) noexcept
{
    const HBCoef& k = hbCoef();
    const double a = chain(k, state, 0, x1);
    const double b = chain(k, state, 1, x0);
    return 0.5 * (a + b);
}

}  // namespace korvel
