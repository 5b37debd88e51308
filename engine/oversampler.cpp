#include "engine/oversampler.h"

#include <algorithm>
#include <cmath>

namespace korvel {

int Oversampler::stagesFor(double engineRate, double minRate) noexcept {
    int s = 0;
    while (s < MAX_STAGES && engineRate * (1 << s) < minRate) ++s;
    return s;
}

double Oversampler::delay(int stages) noexcept {
    // A pair of half-bands delays low frequencies by 3.07 samples of its lower rate; each
    // further stage runs at twice the rate of the one before and adds half its delay:
    // 0, 3.07, 4.60, 5.37, 5.75, 5.94, 6.04, 6.09 ...
    return stages > 0 ? 3.07 * (2.0 - std::ldexp(1.0, 1 - stages)) : 0.0;
}

int Oversampler::latencyOf(int stages) noexcept { return int(std::lround(delay(stages))); }

void Oversampler::upsample(double x, double* out) noexcept {
    // Each stage runs its samples in time order, so it writes into a second buffer.
    double next[MAX_FACTOR];
    out[0] = x;
    for (int s = 0, n = 1; s < stages; ++s, n *= 2) {
        for (int i = 0; i < n; ++i) up[s].run(out[i], next[2 * i], next[2 * i + 1]);
        std::copy(next, next + 2 * n, out);
    }
}

double Oversampler::downsample(double* in) noexcept {
    // In place: output i reads inputs 2i and 2i + 1, which are never written before.
    for (int s = stages - 1; s >= 0; --s) {
        const int n = 1 << s;
        for (int i = 0; i < n; ++i) in[i] = down[s].run(in[2 * i], in[2 * i + 1]);
    }
    return in[0];
}

void Oversampler::clear() noexcept {
    up = {};
    down = {};
}

bool Oversampler::finite() const noexcept {
    for (int s = 0; s < stages; ++s) {
        for (double v : up[s].state)
            if (!std::isfinite(v)) return false;
        for (double v : down[s].state)
            if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace korvel
