// The levels the engine takes from its own circuits at activation: small-signal responses
// at 1 kHz of the settled record and playback circuits.
#pragma once

#include "engine/circuit.h"
#include "engine/drum.h"

namespace korvel {

struct Calibration {
    DrumLevels drum;     // wire saturation, hiss and playback gain
    double outNorm = 1;  // output scale for unity dry gain from input to output
};

// From the settled circuits, built with the factory dry trimmer, and the drum's record
// low-pass corner (Hz at nominal speed).
Calibration calibrate(const Circuit& record, const Circuit& playback, double recordLowPassHz);

}  // namespace korvel
