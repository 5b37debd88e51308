// Playback-head response of the drum as an FIR: a differentiator (the head
// voltage is d(flux)/dt) with head-to-wire spacing loss and gap loss.
#pragma once

#include <vector>

namespace korvel {

// Odd-symmetric FIR of 2 * firHalf + 1 taps for surface speed v (m/s) at rate
// fs; tap firHalf + l belongs to delay l from the centre. Not normalised.
std::vector<double> headFir(double fs, int firHalf, double v, double lift, double gap);

// |H(f)| / (2 pi f): the FIR's gain at f relative to that of d/dt.
double firGain(const std::vector<double>& h, double fs, double f);

}  // namespace korvel
