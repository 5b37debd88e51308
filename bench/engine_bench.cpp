// The whole plug-in through the test host: activation time and processing cost.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tools/host/host.h"

namespace {

const host::Library& library() {
    static host::Library lib;
    static const bool opened = lib.open(KORVEL_CLAP_PATH).empty();
    (void)opened;
    return lib;
}

void Activation(benchmark::State& state) {
    host::Host h;
    host::Instance inst(library(), h);
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state) {
        inst.plugin->activate(inst.plugin, rate, 1, 256);
        inst.plugin->deactivate(inst.plugin);
    }
}
BENCHMARK(Activation)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// One second of audio in 256-frame stereo blocks with the defaults; the counter is the
// real-time factor: seconds of audio per CPU second.
void Process(benchmark::State& state) {
    host::Host h;
    host::Instance inst(library(), h);
    const double rate = static_cast<double>(state.range(0));
    inst.plugin->activate(inst.plugin, rate, 1, 256);
    inst.plugin->start_processing(inst.plugin);
    host::AudioPort in(2, 256, false), out(2, 256, false);
    host::InputEvents none;
    const int blocks = static_cast<int>(rate / 256);
    long n = 0;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            for (uint32_t i = 0; i < 256; ++i, ++n) {
                const double s = 0.3 * std::sin(2 * M_PI * 440 * n / rate) * (std::fmod(n / rate, 1.0) < 0.2);
                in.set(0, i, s);
                in.set(1, i, s);
            }
            inst.process(256, &in, &out, &none, nullptr);
        }
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blocks * 256 / rate, benchmark::Counter::kIsRate);
    inst.plugin->deactivate(inst.plugin);
}
BENCHMARK(Process)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
