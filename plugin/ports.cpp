/*
 * Describes one main input and one main output port, lets the host switch each between mono and
 * stereo, and reports latency and tail. The channel counts live as atomics in the instance record:
 * cap_apply writes them and ap_get reads them. The tail is worked out anew from the current
 * parameters at each query.
 */
#include "plugin/ports.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/echo_tail.h"
#include "instance/setting_map.h"

uint32_t ap_count(const clap_plugin_t*, bool) { return 1; }

bool ap_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    if (index != 0 || !info) return false;
    const Plugin& pl = self(plugin);
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strcpy(info->name, is_input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = is_input ? pl.inChannels.load() : pl.outChannels.load();
    // Taken from the count already loaded into info, so the type and the count agree even if the
    // atomic changes meanwhile.
    info->port_type = info->channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // Tells the host that the port has no partner for in-place processing.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

namespace {

bool validRequest(const clap_audio_port_configuration_request_t& r) {
    if (r.port_index != 0 || (r.channel_count != 1 && r.channel_count != 2)) return false;
    // A request without a port type is judged by its channel count alone; a given type must match
    // that count, such as mono with 1.
    if (!r.port_type) return true;
    return std::strcmp(r.port_type, r.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO) == 0;
}

bool allValid(const clap_audio_port_configuration_request_t* requests, uint32_t count) {
    // An empty list is valid, even with a null pointer.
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
    // The whole list is checked before the first store, so a bad request leaves both counts as
    // they were. Should two requests name the same port, the later one wins.
    if (!allValid(requests, count)) return false;
    Plugin& pl = self(plugin);
    for (uint32_t i = 0; i < count; ++i)
        (requests[i].is_input ? pl.inChannels : pl.outChannels).store(requests[i].channel_count);
    return true;
}

uint32_t g_latency(const clap_plugin_t* plugin) {
    const Plugin& pl = self(plugin);
    return latencySamples(pl);
}

uint32_t tailSamples(const ParamStore& params, double sampleRate) {
    std::array<double, 4> headMs;
    // The four head positions are consecutive parameters, ids 20 to 23.
    for (uint32_t k = 0; k < 4; ++k) headMs[k] = params[P_HEAD1 + k].load();
    const double t = korvel::echoTailSeconds(settingFromParams(params), mainsHz(params[P_MAINS].load()),
                                             params[P_VARISPEED].load(), headMs);
    if (std::isinf(t)) return UINT32_MAX;  // the repeat loop sustains itself
    // Rounded; a loop that takes longer to die away than 32 bits of samples count (a day at
    // 48 kHz, just below its threshold) is as good as sustaining itself.
    const double samples = std::round(t * sampleRate);
    // Written as a negated comparison so that NaN gives 0 as well as negative results.
    if (!(samples >= 0)) return 0;
    // Must come before the cast, since converting a double beyond the range of uint32_t is
    // undefined. An ordinary tail of 1.5 s at 48000 Hz passes both tests and gives 72000.
    if (samples >= double(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(samples);
}

uint32_t g_tail(const clap_plugin_t* plugin) {
    const Plugin& pl = self(plugin);
    return tailSamples(pl.params, pl.sampleRate);
}
