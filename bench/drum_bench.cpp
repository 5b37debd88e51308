// Cost of one drum sample at 96 kHz: the four head reads and one write.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/drum.h"

namespace {

korvel::Drum drumAt96k() {
    korvel::Drum d;
    d.setup(96000, 50, 1);
    korvel::DrumLevels levels;
    levels.saturation = 0.05;
    levels.hiss = 4e-5 * levels.saturation;
    d.setLevels(levels);
    return d;
}

void run(benchmark::State& state, korvel::Drum& d) {
    double h[4];
    double phase = 0;
    for (auto _ : state) {
        d.read(h);
        benchmark::DoNotOptimize(h);
        phase += 0.0654;  // 1 kHz at 96 kHz
        if (phase > 6.283185307179586) phase -= 6.283185307179586;
        d.write(0.01 * std::sin(phase));
    }
}

// Everyday playing: wobble off, speed and heads at rest.
void BM_DrumReadWrite(benchmark::State& state) {
    korvel::Drum d = drumAt96k();
    run(state, d);
}
BENCHMARK(BM_DrumReadWrite);

// Heaviest case: wobble and worn spot on (a blur per write), speed gliding.
void BM_DrumReadWriteWornGliding(benchmark::State& state) {
    korvel::Drum d = drumAt96k();
    d.setWobble(1.0);
    d.speedCoef = 1e-7;  // keeps the speed gliding for the whole run
    d.setSpeed(60, 1);
    run(state, d);
}
BENCHMARK(BM_DrumReadWriteWornGliding);

}  // namespace
