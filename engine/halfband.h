// Polyphase IIR half-band filter for 2x rate changes: two chains of four
// first-order allpass sections (elliptic half-band, order 17, transition
// band 0.04 of the high rate). The response at the high rate is
// H(z) = 0.5 (A(z^2) + z^-1 B(z^2)).
#pragma once

#include <array>

namespace korvel {

// c0 ... c7; chain A uses the even ones, chain B the odd ones.
struct HalfBandCoefficients {
    std::array<double, 8> c{};
};

// The one shared set of coefficients, built on first use (thread-safe).
const HalfBandCoefficients& halfBandCoefficients();

// State of the eight sections A1, B1, A2, B2, A3, B3, A4, B4: first each
// section's previous input, then each section's previous output. A state
// filled with one value v is the steady state for the constant signal v.
using HalfBandState = std::array<double, 16>;

// Doubles the rate: one low-rate sample in, two high-rate samples out.
struct Up2 {
    HalfBandState state{};
    void run(double x, double& y0, double& y1) noexcept;
    void fill(double v) noexcept { state.fill(v); }
};

// Halves the rate: two high-rate samples in (x0 the earlier), one out.
struct Down2 {
    HalfBandState state{};
    double run(double x0, double x1) noexcept;
    void fill(double v) noexcept { state.fill(v); }
};

// A short half-band of three sections (chain A: c0, c2; chain B: c1; transition band from
// 0.125 to 0.375 of the high rate, about -90 dB beyond) for a signal that is already band-
// limited to an eighth of the high rate: the second of two cascaded doublings.
struct ShortHalfBandCoefficients {
    std::array<double, 3> c{};
};
const ShortHalfBandCoefficients& shortHalfBandCoefficients();

// State: each section's previous input (A1, B1, A2), then its previous output.
struct ShortUp2 {
    std::array<double, 6> state{};
    void run(double x, double& y0, double& y1) noexcept;
};

struct ShortDown2 {
    std::array<double, 6> state{};
    double run(double x0, double x1) noexcept;
};

}  // namespace korvel
