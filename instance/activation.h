// Activation builds the engine for the host's rate; deactivation releases it.
#pragma once

#include <cstdint>

#include "instance/instance.h"

// Builds the engine for the rate (render quality when offline is set) and marks the instance
// active; false, inactive and without an engine, when the rate is none or the build fails.
bool activate(Instance& inst, double rate);
void deactivate(Instance& inst);

// Destroys the engine, if any; safe to call any number of times.
void releaseEngine(Instance& inst);

// Twice the highest rate hosts run at (768 kHz); the drum, the warm-up and the buffers grow
// with the rate, so activation above it fails at once.
inline constexpr double MAX_HOST_RATE = 1536000;

// The engine runs a host's block in pieces of about this many frames, whatever the host
// announced: a host may announce up to 2^32 - 1 frames, and a block longer than it announced
// must not grow any buffer on the audio thread.
inline constexpr uint32_t PIECE_FRAMES = 1024;

// The frames of one piece at a rate: a whole number of update chunks, at least one.
uint32_t pieceFrames(double rate);
