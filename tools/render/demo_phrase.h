// The built-in demo: a short phrase of plucked notes and a drum hit, synthesised in code,
// and the settings it is rendered with.
#pragma once

#include <vector>

namespace render {

// Mono samples at `rate`, peaking at -6 dBFS.
std::vector<float> demoPhrase(int rate);

inline constexpr int DEMO_RATE = 48000;

// A state text: Repeat on heads 2 and 3 with feedback from head 3, the input driven
// harder than the default and a touch of wobble.
extern const char* const DEMO_SETTINGS;

}  // namespace render
