// The preset-load extension: a host's preset browser loads a built-in preset or a
// .kvpreset file into a live instance.
#pragma once

#include "plugin/clap/preset_discovery.h"

// Main thread. Loads like a state load (values clamped, missing keys at their defaults,
// the audio thread picks them up at its next update) and tells the host; anything that is
// not a preset is refused through the host's on_error and leaves every value as it was.
bool preset_from_location(const clap_plugin_t* plugin, uint32_t kind, const char* location, const char* loadKey);
