// Which control of the panel lies under a point: the element ids the editor's hover,
// clicks and highlights are keyed by.
#pragma once

#include <cstdint>

namespace korvelgui {

inline constexpr int32_t HIT_NONE = -1;
inline constexpr int32_t HIT_MODE = 0;       // + mode 0 to 2
inline constexpr int32_t HIT_FEEDBACK = 10;  // + column 0 to 3 (upper row)
inline constexpr int32_t HIT_PLAYBACK = 20;  // + column 0 to 3 (lower row)
inline constexpr int32_t HIT_MAINS = 30;
inline constexpr int32_t HIT_LINK = 31;
inline constexpr int32_t HIT_KNOB = 100;  // + knob 0 to 13

// The element at (gx, gy) in panel units, or HIT_NONE. Knobs win over everything else;
// a point in the mode or head columns that misses their buttons may still hit a switch.
int32_t hitTest(double gx, double gy);

}  // namespace korvelgui
