// Reading a sampled signal between its samples. A playback head sits a fractional number of
// drum samples behind the record head, and flutter sweeps that fraction tens of times a
// second. A cubic read droops and delays the treble by amounts that change with the fraction,
// which throws sidebands around every high tone (40 dB below a 15 kHz tone at a 96 kHz drum);
// this 8-tap Kaiser-windowed sinc (beta 7) stays within 57 dB of an exact delay up to 0.23 of
// the rate, and within 80 dB below a tenth of it.
#pragma once

namespace korvel {

constexpr int FRACTIONAL_READ_TAPS = 8;

// The signal at `pos` (0 to 1) of the way from s[3] to s[4], from the eight consecutive
// samples s[0..7]: s[3] itself at 0, s[4] at 1.
double readBetween(const float* s, double pos) noexcept;

}  // namespace korvel
