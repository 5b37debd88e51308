// The audio thread's block callback: CLAP events and buffers around the instance's block.
#pragma once

#include "plugin/plugin.h"

clap_process_status pl_process(const clap_plugin_t* plugin, const clap_process_t* process);

// Zeros on every channel of every output port, 32-bit buffers first.
void zeroOut(const clap_process_t* process);
