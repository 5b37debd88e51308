// The 25 parameters: descriptor table, clamping, value text and text parsing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct ParamDesc {
    const char* name;
    double min;
    double max;
    double def;
    const char* const* names;  // value names of a stepped parameter, or null
    int32_t count;             // number of value names
};

inline constexpr uint32_t PARAM_COUNT = 25;
extern const ParamDesc PD[PARAM_COUNT];

// The store: one lock-free atomic double per row, in the row's plain units.
using ParamStore = std::array<std::atomic<double>, PARAM_COUNT>;

// Parameter ids the shell refers to by meaning.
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

// min(v, max) then max(that, min): a NaN stays NaN, callers that store filter it first.
double clampParam(uint32_t index, double v);

// Display text of a value, written as the C locale would whatever the process locale is.
void paramValueText(uint32_t index, double value, char* buffer, uint32_t capacity);

// Value name prefix first, else the leading decimal number of the text (0 when there is none).
double paramTextValue(uint32_t index, const char* text);
