// The steel wire's saturation, level * tanh(x / level), run at four times the drum rate.
// At the drum rate itself the harmonics of a hot treble signal fold back into the audio band
// (15 kHz at 96 kHz: the 6th and 7th harmonics land at 6 and 9 kHz, where the playback head
// passes what it loses at 15 kHz); at four times the rate they lie above the drum's band and
// the decimating half-bands filter them off, as the real head loses them instead of folding.
#pragma once

#include "engine/halfband.h"

namespace korvel {

class WireSaturation {
public:
    // One drum-rate sample of the recorded signal through the saturation of `level`.
    double run(double x, double level) noexcept;
    // Silence in the filters.
    void clear() noexcept { *this = WireSaturation{}; }
    // How many drum samples the filters delay low frequencies: the head reads make up for it.
    static double delay() noexcept;

private:
    Up2 up_;                // drum rate to twice it
    ShortUp2 innerUp_;      // twice to four times
    ShortDown2 innerDown_;  // and back
    Down2 down_;
    double level_ = 0, inverse_ = 0;  // the last level and its reciprocal
};

// tanh within 1e-12 (relative) at a fraction of the library's cost: the saturation runs four
// times per drum sample.
double fastTanh(double u) noexcept;
// fastTanh of two values at once, in the two lanes of an SSE2 register, operation for
// operation as fastTanh does it: the same bits.
void fastTanhPair(double& a, double& b) noexcept;

}  // namespace korvel
