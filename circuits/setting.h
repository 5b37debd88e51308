#pragma once
// The switch and knob positions the shell hands to the engine; the circuit
// builders read them to set pot and switch resistances.

#include <array>
#include <cstdint>

namespace korvel {

struct Setting {
    double input = 0.25;                          // Input knob, 0..1
    double swell = 0.5;                           // Length-of-swell knob, 0..1
    double volume = 1.0;                          // Volume knob, 0..1
    double bass = 0.5;                            // Bass knob, 0..1
    double treble = 0.5;                          // Treble knob, 0..1
    double dry = 0.67;                            // dry trimmer TD, 0..1
    uint32_t mode = 1;                            // 0 Echo, 1 Repeat, 2 Swell
    std::array<uint8_t, 4> play{0, 1, 0, 0};      // playback head buttons, 1 = on
    std::array<uint8_t, 4> feedback{0, 1, 0, 0};  // feedback head buttons, 1 = on
};

}  // namespace korvel
