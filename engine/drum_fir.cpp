#include "engine/drum_fir.h"

#include <algorithm>
#include <cmath>

namespace korvel {
namespace {

// The head response ends with the audio band, by a raised cosine from 20 to 24 kHz. Above it
// the trapezoidal playback circuit folds the head coil's 34 kHz resonance down to 25-30 kHz,
// where a fast drum would otherwise close the repeat loop on an ultrasonic squeal.
constexpr double BAND_EDGE_HZ = 20000;
constexpr double BAND_STOP_HZ = 24000;

double bandLimit(double f, double pi) {
    if (f <= BAND_EDGE_HZ) return 1.0;
    if (f >= BAND_STOP_HZ) return 0.0;
    return 0.5 + 0.5 * std::cos(pi * (f - BAND_EDGE_HZ) / (BAND_STOP_HZ - BAND_EDGE_HZ));
}

}  // namespace

std::vector<double> headFir(double fs, int firHalf, double v, double lift, double gap) {
    const double pi = std::acos(-1.0);
    const int nf = std::max(512, int(std::ceil(fs / 50.0)));
    const double df = fs / 2.0 / nf;
    std::vector<double> h(2 * firHalf + 1, 0.0);
    // Inverse transform of jw A(w): -A sin(k theta) at delay +k, +A sin at -k, the sines by
    // the recurrence sin((k+1) t) = 2 cos t sin(k t) - sin((k-1) t). Four frequencies run side
    // by side, so their recurrences overlap instead of waiting on each other; each tap still
    // takes its terms in order of frequency, so the taps are those of one frequency at a time.
    constexpr int LANES = 4;
    for (int j0 = 1; j0 < nf; j0 += LANES) {
        const int lanes = std::min(LANES, nf - j0);
        double a[LANES] = {}, twoCos[LANES] = {}, sPrev[LANES] = {}, s[LANES] = {};
        for (int l = 0; l < lanes; ++l) {
            const double f = (j0 + l) * df;
            const double w = 2.0 * pi * f;
            // Spacing loss exp(-2 pi d f / v) and gap loss sin(x)/x on top of jw.
            a[l] = w * std::exp(-2.0 * pi * lift * f / v);
            const double x = pi * gap * f / v;
            if (x > 1e-9) a[l] *= std::sin(x) / x;
            a[l] *= bandLimit(f, pi);
            const double theta = w / fs;
            twoCos[l] = 2.0 * std::cos(theta);
            s[l] = std::sin(theta);
        }
        for (int k = 1; k <= firHalf; ++k) {
            // A lane past the last frequency adds 0 * 0.
            double later = h[firHalf + k], earlier = h[firHalf - k];
            for (int l = 0; l < LANES; ++l) {
                later -= a[l] * s[l];
                earlier += a[l] * s[l];
            }
            h[firHalf + k] = later;
            h[firHalf - k] = earlier;
            for (int l = 0; l < LANES; ++l) {
                const double sNext = twoCos[l] * s[l] - sPrev[l];
                sPrev[l] = s[l];
                s[l] = sNext;
            }
        }
    }
    // Raised-cosine taper over the outer half, against truncation ripple.
    for (int l = -firHalf; l <= firHalf; ++l) {
        const double r = std::abs(l) / double(firHalf + 1);
        if (r >= 0.5) h[firHalf + l] *= 0.5 + 0.5 * std::cos(2.0 * pi * (r - 0.5));
    }
    return h;
}

double firGain(const std::vector<double>& h, double fs, double f) {
    const double pi = std::acos(-1.0);
    const int half = int(h.size() / 2);
    double re = 0.0, im = 0.0;
    for (int l = -half; l <= half; ++l) {
        const double ph = 2.0 * pi * f * l / fs;
        re += h[half + l] * std::cos(ph);
        im -= h[half + l] * std::sin(ph);
    }
    return std::hypot(re, im) / (2.0 * pi * f);
}

}  // namespace korvel
