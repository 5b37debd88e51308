// How long the echo rings on after the input stops: the tail a host must keep processing.
#pragma once

#include <array>

#include "circuits/setting.h"

namespace korvel {

// Seconds until the echo has died away, for the setting's mode, Length of swell and head
// buttons, mains (Hz), varispeed and the head positions (ms at 50 Hz). Infinite when the
// repeat loop of the heads actually feeding back is within 0.02 of a knob of sustaining itself.
double echoTailSeconds(const Setting& setting, double mainsHz, double varispeed,
                       const std::array<double, 4>& headMs) noexcept;

}  // namespace korvel
