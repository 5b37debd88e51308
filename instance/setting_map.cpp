/*
 * Converts stored parameter values into the units that the circuit settings, the drum and the gain
 * factors use. Each function loads what it needs afresh and keeps nothing between calls.
 */
#include "instance/setting_map.h"

#include <cmath>

korvel::Setting settingFromParams(const ParamStore& params) {
    auto at = [&](uint32_t i) { return params[i].load(); };
    // A knob's setting is its position on the row's range, 0 to 1; not clamped here, the
    // circuit builders clamp.
    auto knob = [&](uint32_t i) { return knobPosition(i, at(i)); };
    korvel::Setting s;
    s.input = knob(P_INPUT);
    s.swell = knob(P_SWELL);
    s.volume = knob(P_VOLUME);
    s.bass = knob(P_BASS);
    s.treble = knob(P_TREBLE);
    s.dry = knob(P_DRY);
    s.mode = static_cast<uint32_t>(roundedMode(at(P_MODE)));
    for (uint32_t k = 0; k < 4; ++k) {
        // Switches are stored as numbers; exactly 0.5 still reads as off.
        s.play[k] = at(P_PLAY1 + k) > 0.5 ? 1 : 0;
        s.feedback[k] = at(P_FEEDBACK1 + k) > 0.5 ? 1 : 0;
    }
    return s;
}

DrumParams drumFromParams(const ParamStore& params) {
    DrumParams d;
    d.mainsHz = mainsHz(params[P_MAINS].load());
    d.varispeed = params[P_VARISPEED].load();
    d.wobble = params[P_WOBBLE].load() / 10;
    for (uint32_t k = 0; k < 4; ++k) d.heads[k] = headUnits(params[P_HEAD1 + k].load());
    return d;
}

double levelVolts(const ParamStore& params) { return params[P_LEVEL].load() / 1000; }

// Decibels to an amplitude factor: 0 gives 1, 20 gives 10, -20 gives 0.1.
double outputGain(const ParamStore& params) { return std::pow(10.0, params[P_OUTPUT].load() / 20); }

double headUnits(double ms) {
    // NaN would fail both range tests below and come out as NaN. Infinities also end here, not at
    // a limit.
    if (!std::isfinite(ms)) return 1.0;
    if (ms <= HEAD_MIN_MS) return HEAD_MIN_MS / DRUM_UNIT_MS;
    if (ms >= HEAD_MAX_MS) return HEAD_MAX_MS / DRUM_UNIT_MS;
    double u = ms / DRUM_UNIT_MS;
    double n = std::round(u);
    // Absorbs the rounding of the division: 2.0000000004 becomes 2, while 2.1 stays as it is.
    return std::fabs(u - n) <= 1e-9 ? n : u;
}
