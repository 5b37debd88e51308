// Reading a sampled signal between its samples. A playback head sits a fractional number of
// drum samples behind the record head, and flutter sweeps that fraction tens of times a
// second. A cubic read droops and delays the treble by amounts that change with the fraction,
// which throws sidebands around every high tone (40 dB below a 15 kHz tone at a 96 kHz drum);
// this 8-tap Kaiser-windowed sinc (beta 7) stays within 57 dB of an exact delay up to 0.23 of
// the rate, and within 80 dB below a tenth of it.
#pragma once

#include <array>

namespace korvel {

constexpr int FRACTIONAL_READ_TAPS = 8;

// The taps tabulated at 64 positions between two samples (row p for p / 64, both ends
// included); a read interpolates linearly between two rows.
struct FractionalReadKernel {
    static constexpr int STEPS = 64;
    std::array<std::array<double, FRACTIONAL_READ_TAPS>, STEPS + 1> rows;
};

// The one shared kernel, built on first use (thread-safe).
const FractionalReadKernel& fractionalReadKernel();

// The signal at `pos` (0 to 1) of the way from s[3] to s[4], from the eight consecutive
// samples s[0..7]: s[3] itself at 0, s[4] at 1.
inline double readBetween(const FractionalReadKernel& k, const float* s, double pos) noexcept {
    const double a = pos * FractionalReadKernel::STEPS;
    int row = int(a);
    if (row > FractionalReadKernel::STEPS - 1) row = FractionalReadKernel::STEPS - 1;
    if (row < 0) row = 0;
    const double f = a - row;
    const auto& lo = k.rows[row];
    const auto& hi = k.rows[row + 1];
    // Even and odd taps summed apart, so the two chains of additions overlap.
    double even = 0, odd = 0;
    for (int j = 0; j < FRACTIONAL_READ_TAPS; j += 2) {
        even += (lo[j] + f * (hi[j] - lo[j])) * double(s[j]);
        odd += (lo[j + 1] + f * (hi[j + 1] - lo[j + 1])) * double(s[j + 1]);
    }
    return even + odd;
}

inline double readBetween(const float* s, double pos) noexcept { return readBetween(fractionalReadKernel(), s, pos); }

}  // namespace korvel
