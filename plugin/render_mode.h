// Render mode (clap.render): offline, the engine runs its circuits at higher rates, which
// keeps even a hard-driven record amplifier from folding treble harmonics into the audio
// band, at several times the processor time of real time.
#pragma once

#include "plugin/plugin.h"

// No hardware behind the plug-in: it can render faster or slower than real time.
bool rd_hard_realtime(const clap_plugin_t* plugin);
// Real time or offline; any other mode is refused. The engine takes the mode at its next
// activation; an active instance keeps the engine it has until then.
bool rd_set(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
