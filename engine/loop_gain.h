// How strongly each playback head feeds the repeat loop, from the playback circuit's netlist.
// The heads' signals come back to the record side through the feedback buttons, but also
// across the buses: a head whose playback button alone is pressed reaches the feedback bus
// through the other heads' buttons, and every head leaks through the all-heads bus. With
// all four playback buttons pressed the loop is some 5 % stronger than its feedback button
// alone makes it.
#pragma once

#include <array>

#include "circuits/setting.h"

namespace korvel {

// Each head's share of the repeat loop's gain for `setting`, against the loop of the
// reference setting (Repeat, playback and feedback head 2) at the Length-of-swell position
// `unity` where that loop has unity gain: the shares add up to the loop gain at the
// frequencies where all heads' repeats arrive in step, and a total of 1 or more sustains
// itself. Taken from the small-signal response of head inputs to the repeat grid, at the
// loop's strongest frequencies for drum speed factor `speed`; a `unity` beyond the knob's end
// is reached by extending the knob's law. Throws what building the netlists throws.
std::array<double, 4> headLoopGains(const Setting& setting, double unity, double speed);

}  // namespace korvel
