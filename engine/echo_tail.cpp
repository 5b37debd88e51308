#include "engine/echo_tail.h"

#include <cmath>
#include <limits>

#include "engine/drum.h"
#include "engine/loop_threshold.h"

namespace korvel {

double echoTailSeconds(uint32_t mode, double swell, double mainsHz, double varispeed,
                       const std::array<double, 4>& headMs) noexcept {
    const bool repeating = mode != 0;
    const double v = clampVarispeed(varispeed);
    const double speed = speedFactor(mainsHz, v);
    const double theta = loopThreshold(speed) - 0.02;
    if (repeating && swell >= theta) return std::numeric_limits<double>::infinity();

    double h = 0;
    for (double ms : headMs) h = std::fmax(h, ms);
    // Longest head delay at the present drum speed, plus 0.1 s.
    const double d = h / 1000 / speed + 0.1;
    if (repeating) {
        // The repeats decay more slowly the nearer the knob is to the loop's threshold.
        const double q = theta < 1 ? swell / theta : swell;
        return q * q * q * 30 + std::fmax(d, 0.4);
    }
    return v > 0.25 ? std::fmax(d, 0.4 / v) : std::fmax(d, 1.6);
}

}  // namespace korvel
