#pragma once
// Playback side of the unit: four head preamplifiers, playback and feedback
// head buttons, mode switch, Length-of-swell repeat path, feedback amplifier,
// Bass and Treble network, Volume, dry mix and output cathode follower.
//
// Inputs: 0 dry signal, 1..4 head voltages, 5 supply "B2p".
// Outputs: 0 output voltage "out", 1 grid of mixer triode B "g5b" (fed to the
// record side's input 4 one sample later).

#include <limits>

#include "circuits/builder.h"
#include "circuits/parts.h"
#include "circuits/setting.h"

namespace korvel {

// Small-signal figures of the two triodes the circuit linearises, the head preamps and the
// output cathode follower. They follow from the operating points in Parts alone, and finding
// them takes a bisection each: a caller that rebuilds per knob step finds them once.
struct LinearTriodes {
    // The operating points they were found at; NaN until found, so nothing matches.
    double preampVa = std::numeric_limits<double>::quiet_NaN(), preampIa = 0, outputVa = 0, outputIa = 0;
    double preampGm = 0, preampRp = 0, outputGm = 0, outputRp = 0;

    // True when these figures were found at the operating points of `parts`.
    bool foundFor(const Parts& parts) const noexcept;
};
LinearTriodes linearTriodes(const Parts& parts);

// Reads play, feedback, mode, swell, bass, treble and volume of the setting, through knob tracks
// and switch contacts.
Built buildPlaybackCircuit(const Parts& parts, const Setting& setting);
// The same with the triodes' figures found beforehand by linearTriodes(parts).
Built buildPlaybackCircuit(const Parts& parts, const LinearTriodes& triodes, const Setting& setting);

}  // namespace korvel
