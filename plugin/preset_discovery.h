// The preset-discovery factory: one provider that shows a host's preset browser the
// built-in presets and the user's .kvpreset files.
#pragma once

#include "plugin/clap/preset_discovery.h"

extern const clap_preset_discovery_factory_t PRESET_DISCOVERY_FACTORY;
