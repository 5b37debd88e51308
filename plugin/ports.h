// Audio ports, configurable ports, latency and tail.
#pragma once

#include "plugin/plugin.h"

uint32_t ap_count(const clap_plugin_t* plugin, bool is_input);
bool ap_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
bool cap_can(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t count);
bool cap_apply(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t count);
uint32_t g_latency(const clap_plugin_t* plugin);
uint32_t g_tail(const clap_plugin_t* plugin);

// Tail length in samples at a rate, or UINT32_MAX when the repeat loop sustains itself.
uint32_t tailSamples(const ParamStore& params, double sampleRate);
