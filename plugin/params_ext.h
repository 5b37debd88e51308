// The params extension: the host's view of the 25 parameters.
#pragma once

#include "plugin/plugin.h"

// Declares the callbacks that entry.cpp places in the params table by position; a changed
// signature here must still fit clap_plugin_params_t. Ids are plain indices from 0 to PARAM_COUNT
// - 1.
uint32_t par_count(const clap_plugin_t* plugin);
bool par_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info);
bool par_value(const clap_plugin_t* plugin, clap_id id, double* out);
bool par_v2t(const clap_plugin_t* plugin, clap_id id, double value, char* buffer, uint32_t capacity);
bool par_t2v(const clap_plugin_t* plugin, clap_id id, const char* text, double* out);
void par_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
