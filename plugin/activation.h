// The CLAP activation calls over the instance's (instance/activation.h).
#pragma once

#include "instance/activation.h"
#include "plugin/plugin.h"

bool pl_activate(const clap_plugin_t* plugin, double rate, uint32_t minFrames, uint32_t maxFrames);
void pl_deactivate(const clap_plugin_t* plugin);
void pl_destroy(const clap_plugin_t* plugin);
