// Activation builds the engine for the host's rate; deactivation and destruction release it.
#pragma once

#include "plugin/plugin.h"

bool pl_activate(const clap_plugin_t* plugin, double rate, uint32_t minFrames, uint32_t maxFrames);
void pl_deactivate(const clap_plugin_t* plugin);
void pl_destroy(const clap_plugin_t* plugin);

// Destroys the engine, if any; safe to call any number of times.
void releaseEngine(Plugin& pl);

// Twice the highest rate hosts run at (768 kHz); the drum, the warm-up and the buffers grow
// with the rate, so activation above it fails at once.
inline constexpr double MAX_HOST_RATE = 1536000;

// Block buffers sized at activation: a host may announce up to 2^31 - 1 frames, so the
// announcement is capped and longer blocks grow the buffers when they come.
inline constexpr uint32_t MAX_PREALLOCATED_FRAMES = 16384;
