#include "plugin/ports.h"

#include <cmath>
#include <cstring>

#include "engine/loop_threshold.h"
#include "plugin/setting_map.h"

uint32_t ap_count(const clap_plugin_t*, bool) { return 1; }

bool ap_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    if (index != 0 || !info) return false;
    const Plugin& pl = self(plugin);
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strcpy(info->name, is_input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = is_input ? pl.inChannels.load() : pl.outChannels.load();
    info->port_type = info->channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

namespace {

bool validRequest(const clap_audio_port_configuration_request_t& r) {
    if (r.port_index != 0 || (r.channel_count != 1 && r.channel_count != 2)) return false;
    if (!r.port_type) return true;
    return std::strcmp(r.port_type, r.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO) == 0;
}

bool allValid(const clap_audio_port_configuration_request_t* requests, uint32_t count) {
    if (count > 0 && !requests) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!validRequest(requests[i])) return false;
    return true;
}

}  // namespace

bool cap_can(const clap_plugin_t*, const clap_audio_port_configuration_request_t* requests, uint32_t count) {
    return allValid(requests, count);
}

bool cap_apply(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t count) {
    if (!allValid(requests, count)) return false;
    Plugin& pl = self(plugin);
    for (uint32_t i = 0; i < count; ++i)
        (requests[i].is_input ? pl.inChannels : pl.outChannels).store(requests[i].channel_count);
    return true;
}

uint32_t g_latency(const clap_plugin_t* plugin) {
    const Plugin& pl = self(plugin);
    return pl.core ? static_cast<uint32_t>(pl.core->latency) : 3;
}

uint32_t tailSamples(const ParamStore& params, double sampleRate) {
    const bool repeating = std::round(params[P_MODE].load()) != 0;
    const double s = params[P_SWELL].load() / 10;
    const double mainsHz = params[P_MAINS].load() > 0.5 ? 60 : 50;
    const double varispeed = korvel::clampVarispeed(params[P_VARISPEED].load());
    const double speed = korvel::speedFactor(mainsHz, varispeed);
    const double theta = korvel::loopThreshold(speed) - 0.02;
    if (repeating && s >= theta) return UINT32_MAX;

    double h = 0;
    for (uint32_t k = 0; k < 4; ++k) h = std::fmax(h, params[P_HEAD1 + k].load());
    // Longest head delay at the present drum speed, plus 0.1 s.
    const double d = h / 1000 / speed + 0.1;
    double t;
    if (repeating) {
        const double q = theta < 1 ? s / theta : s;
        t = q * q * q * 30 + std::fmax(d, 0.4);
    } else {
        t = varispeed > 0.25 ? std::fmax(d, 0.4 / varispeed) : std::fmax(d, 1.6);
    }
    // Rounded, then cut to 32 bits as the host's integer.
    const double samples = std::round(t * sampleRate);
    if (!(samples >= 0) || samples >= 18446744073709551616.0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(samples));
}

uint32_t g_tail(const clap_plugin_t* plugin) {
    const Plugin& pl = self(plugin);
    return tailSamples(pl.params, pl.sampleRate);
}
