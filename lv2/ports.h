// The LV2 plug-in's ports and names, shared by its DSP and the generator of its Turtle files:
// the parameters first, as control inputs in parameter-id order, then the audio and the
// control outputs.
#pragma once

#include <cstdint>
#include <string>

#include "instance/params.h"

inline constexpr char KORVEL_LV2_URI[] = "urn:com.quimbelor:korvel-vantrell";
// The editor, an X11 UI in a library of its own.
inline constexpr char KORVEL_LV2_UI_URI[] = "urn:com.quimbelor:korvel-vantrell#ui";
// The state key under which the index=value text is saved.
inline constexpr char KORVEL_LV2_STATE_KEY[] = "urn:com.quimbelor:korvel-vantrell#state";

enum Lv2Port : uint32_t {
    LV2_AUDIO_IN_L = PARAM_COUNT,
    LV2_AUDIO_IN_R,
    LV2_AUDIO_OUT_L,
    LV2_AUDIO_OUT_R,
    LV2_LATENCY,
    LV2_EYE,
    LV2_CPU_LOAD,
    LV2_PORT_COUNT,
};

// A parameter's port symbol, from its name: what comes before a parenthesis, in lower case,
// every run of other characters than letters and digits one underscore ("Head 1 position
// (ms at 50 Hz)" gives "head_1_position").
std::string portSymbol(uint32_t param);
