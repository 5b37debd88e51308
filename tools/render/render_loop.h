// Drives an instance over a whole input: configures its ports, activates it at the
// input's rate, feeds the input followed by silence for the tail, drops the first
// `latency` output frames so the output lines up with the input, and writes the rest.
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
};

// Plugs the tail rule into a frame count: the plug-in's tail, or tailMax seconds when
// the plug-in says the echo sustains itself.
int64_t tailFrames(uint32_t pluginTail, double tailMax, double rate, bool& infinite);

// Empty on success. `plot` may be null; it is sized by the caller after `prepare`.
std::string renderAll(host::Instance& inst, Source& src, AudioWriter& out, const RenderConfig& cfg, PlotData* plot,
                      Summary& summary);

// Activates the instance for `src` and fills the summary's latency, tail and frame
// counts, so the caller can size the plot before rendering.
std::string prepare(host::Instance& inst, const Source& src, const RenderConfig& cfg, Summary& summary);

}  // namespace render
