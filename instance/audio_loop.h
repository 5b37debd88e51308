// The pieces of the audio loop between the host's block and the engine's samples.
#pragma once

#include <array>

#include "engine/core.h"
#include "instance/instance.h"

// Host samples per settings update: 32 at 44.1 and 48 kHz, more at higher rates.
int updateChunkLength(double sampleRate);

// The parameters differ from what the engine was last given.
bool settingsUnsettled(const Instance& pl);

// Start of an update chunk: continuous settings glide by at most 0.01, switches jump, the
// circuits are rebuilt when the setting moved; drum speed, wobble, heads, level and output
// gain follow the parameters at once (level and output gain through their smoothers).
// Dry and Volume ease in with smaller steps near their target (see EASED_FRACTION).
void updateSettings(Instance& pl);

// Level and output gain at their parameters' values at once, without a glide: after
// activation and a reset, so that a render starts where its settings say.
void startSmoothers(Instance& pl);
