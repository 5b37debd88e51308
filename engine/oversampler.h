// Cascaded half-band stages that run the circuits and the drum at a multiple of the engine
// rate: each stage doubles the rate on the way in and halves it on the way out.
#pragma once

#include <array>

#include "engine/halfband.h"

namespace korvel {

struct Oversampler {
    // 2^7 = 128 times: even a 1 kHz host runs the circuits above 88 kHz.
    static constexpr int MAX_STAGES = 7;
    static constexpr int MAX_FACTOR = 1 << MAX_STAGES;

    int stages = 0;
    std::array<Up2, MAX_STAGES> up;      // up[s] doubles the rate 2^s times the engine rate
    std::array<Down2, MAX_STAGES> down;  // down[s] halves 2^(s+1) times the engine rate

    // Circuit-rate samples per engine-rate sample.
    int factor() const noexcept { return 1 << stages; }

    // Delay of the stages up and down at low frequencies, rounded to engine samples.
    int latency() const noexcept { return latencyOf(stages); }
    // The same for any number of stages, and unrounded.
    static int latencyOf(int stages) noexcept;
    static double delay(int stages) noexcept;

    // The fewest stages that bring an engine rate to at least minRate.
    static int stagesFor(double engineRate, double minRate) noexcept;

    // One engine-rate sample in, factor() circuit-rate samples out, the earliest first.
    void upsample(double x, double* out) noexcept;

    // factor() circuit-rate samples in (the earliest first), one engine-rate sample out.
    // The input array is used as scratch.
    double downsample(double* in) noexcept;

    // Silence in every stage.
    void clear() noexcept;

    bool finite() const noexcept;
};

}  // namespace korvel
