// Where the controls sit on the 2850 by 240 panel picture, and which parameter each knob turns.
#pragma once

#include <cstdint>

#include "instance/params.h"

namespace korvelgui {

inline constexpr double PANEL_W = 2850.0;
inline constexpr double PANEL_H = 240.0;
// The window is the picture plus a text strip: 2850 : 458.5.
inline constexpr double WINDOW_RATIO_H = 458.5;
// Window widths a host may set, and the one the editor opens at where the screen has room.
inline constexpr uint32_t WINDOW_MIN_W = 700, WINDOW_MAX_W = 2600, WINDOW_DEFAULT_W = 1640;
// The text strip's own coordinate width; its height is 92 units.
inline constexpr double STRIP_W = 1200.0;
inline constexpr double STRIP_H = 92.0;

struct KnobSpot {
    double x, y, r;
};
struct Spot {
    double x, y;
};

inline constexpr int KNOB_COUNT = 14;

// Centre and cap radius of each knob, left to right as the controls are grouped on the panel.
inline constexpr KnobSpot KNOB_SPOTS[KNOB_COUNT] = {
    {470, 128, 30},  {590, 128, 30},  {710, 128, 30},  {830, 128, 30},  {950, 128, 30},
    {2490, 128, 30}, {2610, 128, 30}, {2130, 128, 30}, {2250, 128, 30}, {2370, 128, 30},
    {1640, 128, 25}, {1730, 128, 25}, {1820, 128, 25}, {1910, 128, 25},
};

// The parameter each knob turns.
inline constexpr int32_t KNOB_PARAMS[KNOB_COUNT] = {
    P_INPUT, P_SWELL,     P_VOLUME, P_BASS,  P_TREBLE,    P_LEVEL,     P_OUTPUT,
    P_DRY,   P_VARISPEED, P_WOBBLE, P_HEAD1, P_HEAD1 + 1, P_HEAD1 + 2, P_HEAD1 + 3,
};

// The four head columns: a feedback button above a playback button, head 1 on the left.
inline constexpr double HEAD_COLUMN_X[4] = {1262, 1342, 1422, 1502};

// The ECHO, REPEAT and SWELL buttons, top to bottom, and the words on them.
inline constexpr Spot MODE_BUTTONS[3] = {{1085, 76}, {1085, 128}, {1085, 180}};
inline constexpr const char* MODE_LABELS[3] = {"ECHO", "REPEAT", "SWELL"};

inline constexpr Spot MAINS_SWITCH = {2735, 128};  // P_MAINS
inline constexpr Spot LINK_SWITCH = {1995, 128};   // P_LINK

// Magic-eye window: x 270 to 390, y 116 to 140, closing towards x 330.
inline constexpr double EYE_L = 270, EYE_R = 390, EYE_T = 116, EYE_H = 24;

// Knob travel: 300 degrees, position 0 at -150 degrees, 1 at +150.
inline constexpr double KNOB_TRAVEL_DEG = 300.0;

}  // namespace korvelgui
