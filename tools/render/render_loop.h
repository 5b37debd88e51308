// Drives an instance over a whole input: configures its ports, asks it for its offline
// render mode, activates it at the input's rate, feeds the input followed by silence for
// the tail, drops the first `latency` output frames so the output lines up with the input,
// and writes the rest until the tail has died away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/host/host.h"
#include "tools/render/plot.h"
#include "tools/render/progress.h"
#include "tools/render/wav_io.h"

namespace render {

struct Source {
    int channels = 1;
    int rate = 48000;
    int64_t frames = 0;
    // Reads up to n interleaved frames; returns how many were read (fewer only at the end).
    std::function<int64_t(float* interleaved, int64_t n)> read;
};

struct RenderConfig {
    uint32_t block = 512;
    double tailMax = 10;
    bool progress = false;
    bool realtime = false;  // leave the plug-in in its real-time render mode
};

// How long the tail runs after the input, in frames. It ends once the output has stayed
// below -90 dBFS for a second, but not before `shortest` (an echo may come back after a
// silent stretch) and at the latest at `longest`.
struct TailBounds {
    int64_t shortest = 0, longest = 0;
    bool infinite = false;  // the plug-in says the echo sustains itself
};

// The plug-in's tail and --tail-max: at least the plug-in's tail, or tailMax seconds when
// that is shorter; at most the longer of the two, or tailMax when the echo sustains itself.
TailBounds tailBounds(uint32_t pluginTail, double tailMax, double rate);

// Below this the output counts as silent: -90 dBFS.
inline constexpr double SILENCE = 3.1622776601683795e-5;

// Empty on success. `plot` may be null; it is sized by the caller after `prepare`.
std::string renderAll(host::Instance& inst, Source& src, AudioWriter& out, const RenderConfig& cfg, PlotData* plot,
                      Summary& summary);

// Activates the instance for `src` and fills the summary's latency, tail bounds and frame
// counts, so the caller can size the plot before rendering.
std::string prepare(host::Instance& inst, const Source& src, const RenderConfig& cfg, Summary& summary);

}  // namespace render
