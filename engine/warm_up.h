// Bringing both circuits from cold to their operating point before the engine runs, and
// carrying that operating point over to the circuits compiled at the engine's own rate.
#pragma once

#include <vector>

#include "circuits/parts.h"
#include "circuits/setting.h"
#include "engine/circuit.h"

namespace korvel {

// The circuits warm up at a low rate, where seconds of simulated time cost little.
inline constexpr double WARM_UP_RATE = 8000;

// Both circuits at their operating point, compiled at WARM_UP_RATE, with the signals between them.
struct WarmCircuits {
    Circuit record;
    Circuit playback;
    double feedbackGrid = 0;  // playback output 1, the record side's input 4
    double dry = 0;           // record output 2, the playback side's input 0

    // Each circuit's inputs at the operating point: supplies at full, no signal, and the
    // latest signals between the circuits.
    std::vector<double> recordInputs(const Parts& parts) const;
    std::vector<double> playbackInputs(const Parts& parts) const;
};

// Compiles both circuits at WARM_UP_RATE and runs them from cold: the supplies ramp up over
// 0.2 s, 4 s in all, the repeat grid fed back one sample late as in the engine. Throws
// std::runtime_error when a circuit does not compile.
WarmCircuits warmUp(const Parts& parts, const Setting& setting);

// Gives `now`, the same circuit compiled at another rate, the operating point of `warm` at
// `inputs`: each capacitor's trapezoidal state is -gC * v across it, inductor states start at 0.
void takeOperatingPoint(Circuit& now, const Circuit& warm, const std::vector<double>& inputs);

}  // namespace korvel
