#include "engine/echo_tail.h"

#include <cmath>
#include <limits>

#include "engine/drum.h"
#include "engine/loop_gain.h"
#include "engine/loop_threshold.h"

namespace korvel {
namespace {

// The repeats die away from as loud as the circuits let them get, +10 dBFS, to -90 dBFS.
constexpr double DECAY_DB = 100;

// The decay rate sigma (per second) of repeats whose heads come back after delays[k] with
// gains[k] (summing to below 1): the root of sum gains[k] exp(sigma delays[k]) = 1, the
// slowest any frequency of the loop can decay.
double decayRate(const std::array<double, 4>& gains, const std::array<double, 4>& delays) {
    const auto excess = [&](double sigma) {
        double s = -1;
        for (int k = 0; k < 4; ++k) s += gains[k] * std::exp(sigma * delays[k]);
        return s;
    };
    double lo = 0, hi = 1;
    while (excess(hi) < 0 && hi < 1e6) hi *= 2;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (excess(mid) < 0 ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace

double echoTailSeconds(const Setting& setting, double mainsHz, double varispeed,
                       const std::array<double, 4>& headMs) noexcept {
    const bool repeating = setting.mode != 0;
    const double v = clampVarispeed(varispeed);
    const double speed = speedFactor(mainsHz, v);
    const double swell = setting.swell;
    const double theta = loopThreshold(speed) - 0.02;

    double h = 0;
    for (double ms : headMs) h = std::fmax(h, ms);
    // Longest head delay at the present drum speed, plus 0.1 s.
    const double d = h / 1000 / speed + 0.1;
    if (!repeating) return v > 0.25 ? std::fmax(d, 0.4 / v) : std::fmax(d, 1.6);

    // The repeats decay more slowly the nearer the knob is to the loop's threshold.
    const double q = theta < 1 ? swell / theta : swell;
    const double byKnob = q * q * q * 30 + std::fmax(d, 0.4);
    // That rule knows feedback head 2 alone; the loop of the heads actually feeding back,
    // with what reaches the feedback bus across the others, can be stronger or weaker.
    std::array<double, 4> gains;
    try {
        gains = headLoopGains(setting, theta, speed);
    } catch (...) {
        return swell >= theta ? std::numeric_limits<double>::infinity() : byKnob;
    }
    if (!(gains[0] + gains[1] + gains[2] + gains[3] < 1)) return std::numeric_limits<double>::infinity();
    std::array<double, 4> delays;
    double longest = 0;
    for (int k = 0; k < 4; ++k) {
        delays[k] = std::fmax(headMs[k], 1.0) / 1000 / speed;
        longest = std::fmax(longest, delays[k]);
    }
    const double sigma = decayRate(gains, delays);
    const double byLoop = DECAY_DB / (20 * std::log10(std::exp(1.0)) * sigma) + longest;
    return std::fmax(byKnob, byLoop);
}

}  // namespace korvel
