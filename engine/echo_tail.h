// How long the echo rings on after the input stops: the tail a host must keep processing.
#pragma once

#include <array>
#include <cstdint>

namespace korvel {

// Seconds until the echo has died away, for the mode (0 Echo, 1 Repeat, 2 Swell), the
// Length-of-swell knob (0..1), mains (Hz), varispeed and the head positions (ms at 50 Hz).
// Infinite when the repeat loop is within 0.02 of the knob position where it sustains itself.
double echoTailSeconds(uint32_t mode, double swell, double mainsHz, double varispeed,
                       const std::array<double, 4>& headMs) noexcept;

}  // namespace korvel
