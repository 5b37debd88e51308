#pragma once
// Record side of the unit: input stage, dry trimmer, Input knob, two-triode
// mixer, record amplifier and record head.
//
// Inputs: 0 signal "in", 1..3 supplies "B1" "B2" "B3", 4 grid of mixer triode B
// (the playback side's "g5b" of the previous sample).
// Outputs: 0 record-head current (volts across 1 ohm), 1 "r1", 2 dry signal.

#include "circuits/builder.h"
#include "circuits/parts.h"
#include "circuits/setting.h"

namespace korvel {

// Reads setting.dry and setting.input only, both through knob tracks.
Built buildRecordCircuit(const Parts& parts, const Setting& setting);

}  // namespace korvel
