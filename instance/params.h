// The 25 parameters. PARAM_TABLE is each parameter's one home: name, range, default, value
// names, value text, knob taper and knob step; the shell and the editor ask it, or the
// functions below that read it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// How the editor's knob travel maps onto a value: evenly, or evenly in the value's
// logarithm (equal turns multiply the value by equal factors).
enum class Taper : uint8_t { LINEAR, LOG };

struct ParamDesc {
    const char* name;
    double min;
    double max;
    double def;
    const char* const* names;  // value names of a stepped parameter, or null
    int32_t count;             // number of value names
    // Text of a continuous value: digits after the point, whether a plus sign shows, the unit
    // after the number.
    int32_t decimals;
    bool plusSign;
    const char* unit;
    Taper taper;
    // A knob lands on whole multiples of the step; 1 / step is a whole number.
    double step;
};

inline constexpr uint32_t PARAM_COUNT = 25;
extern const ParamDesc PARAM_TABLE[PARAM_COUNT];

// The store: one lock-free atomic double per row, in the row's plain units.
using ParamStore = std::array<std::atomic<double>, PARAM_COUNT>;

// Parameter ids by meaning; the four playback, feedback and head rows follow their first. An id
// is a row of PARAM_TABLE, and new rows only ever go at its end (see there).
enum ParamId : uint32_t {
    P_INPUT = 0,
    P_SWELL = 1,
    P_VOLUME = 2,
    P_BASS = 3,
    P_TREBLE = 4,
    P_MODE = 5,
    P_PLAY1 = 6,
    P_FEEDBACK1 = 10,
    P_LEVEL = 14,
    P_OUTPUT = 15,
    P_MAINS = 16,
    P_DRY = 17,
    P_VARISPEED = 18,
    P_WOBBLE = 19,
    P_HEAD1 = 20,
    P_LINK = 24,
};

// One drum unit: one head spacing at 50 Hz (0.034 m at 0.457 m/s = 34/457 s), in ms. The
// head positions are ms at 50 Hz; their defaults are one to four units.
inline constexpr double DRUM_UNIT_MS = 74.39824945295405;

// The range of a head position in ms at 50 Hz.
inline constexpr double HEAD_MIN_MS = 20;
inline constexpr double HEAD_MAX_MS = 770;

// min(v, max) then max(that, min), a subnormal taken as zero: a NaN stays NaN, callers that
// store filter it first.
double clampParam(uint32_t index, double v);

// Display text of a value, written as the C locale would whatever the process locale is.
void paramValueText(uint32_t index, double value, char* buffer, uint32_t capacity);

// Value name prefix first, else the leading decimal number of the text (0 when there is none).
double paramTextValue(uint32_t index, const char* text);

// The value name a stepped row shows for a value: nearest, halves away from zero, within
// the names; NaN has no integer and shows the first.
int32_t steppedIndex(uint32_t index, double value);

// The echo mode of a Mode value: 0 Echo, 1 Repeat, 2 Swell.
inline int roundedMode(double modeValue) { return steppedIndex(P_MODE, modeValue); }

// Mains frequency in Hz of a Mains value: the switch is up (60 Hz) above one half.
inline double mainsHz(double mainsValue) { return mainsValue > 0.5 ? 60 : 50; }

// Knob position of a value: 0 at the left stop, 1 at the right; not clamped.
double knobPosition(uint32_t index, double value);

// The value a knob position (0 to 1) stands for, on the row's step.
double knobValue(uint32_t index, double position);
