#pragma once
// Playback side of the unit: four head preamplifiers, playback and feedback
// head buttons, mode switch, Length-of-swell repeat path, feedback amplifier,
// Bass and Treble network, Volume, dry mix and output cathode follower.
//
// Inputs: 0 dry signal, 1..4 head voltages, 5 supply "B2p".
// Outputs: 0 output voltage "out", 1 grid of mixer triode B "g5b" (fed to the
// record side's input 4 one sample later).

#include "circuits/builder.h"
#include "circuits/parts.h"
#include "circuits/setting.h"

namespace korvel {

// Reads play, feedback, mode, swell, bass, treble and volume of the setting.
Built buildPlaybackCircuit(const Parts& parts, const Setting& setting);

}  // namespace korvel
