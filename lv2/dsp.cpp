#include "lv2/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "instance/activation.h"
#include "instance/block.h"
#include "instance/state_text.h"
#include "lv2/ports.h"

namespace {

constexpr char ATOM_STRING[] = "http://lv2plug.in/ns/ext/atom#String";

struct Lv2Plugin : Instance {
    const float* controls[PARAM_COUNT] = {};
    // The value each control port held when last read: a port changes the store only when
    // the host moves it, so a state restored between two runs is not overwritten by ports
    // the host left as they were.
    float seenControl[PARAM_COUNT];
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    float* latency = nullptr;
    float* eye = nullptr;
    float* cpuLoadPort = nullptr;
    LV2_URID stateKey = 0;
    LV2_URID stringType = 0;

    Lv2Plugin() { std::fill(std::begin(seenControl), std::end(seenControl), std::numeric_limits<float>::quiet_NaN()); }
};

Lv2Plugin& self(LV2_Handle h) { return *static_cast<Lv2Plugin*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    if (!(rate > 0) || !std::isfinite(rate) || rate > MAX_HOST_RATE) return nullptr;
    auto* pl = new (std::nothrow) Lv2Plugin;
    if (!pl) return nullptr;
    pl->sampleRate = rate;
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0 && (*f)->data) {
            const auto* map = static_cast<const LV2_URID_Map*>((*f)->data);
            pl->stateKey = map->map(map->handle, KORVEL_LV2_STATE_KEY);
            pl->stringType = map->map(map->handle, ATOM_STRING);
        }
    }
    return pl;
}

void connectPort(LV2_Handle h, uint32_t port, void* data) {
    Lv2Plugin& pl = self(h);
    if (port < PARAM_COUNT) {
        pl.controls[port] = static_cast<const float*>(data);
        return;
    }
    switch (port) {
        case LV2_AUDIO_IN_L: pl.audioIn[0] = static_cast<const float*>(data); break;
        case LV2_AUDIO_IN_R: pl.audioIn[1] = static_cast<const float*>(data); break;
        case LV2_AUDIO_OUT_L: pl.audioOut[0] = static_cast<float*>(data); break;
        case LV2_AUDIO_OUT_R: pl.audioOut[1] = static_cast<float*>(data); break;
        case LV2_LATENCY: pl.latency = static_cast<float*>(data); break;
        case LV2_EYE: pl.eye = static_cast<float*>(data); break;
        case LV2_CPU_LOAD: pl.cpuLoadPort = static_cast<float*>(data); break;
        default: break;
    }
}

void readControls(Lv2Plugin& pl) {
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        if (!pl.controls[i]) continue;
        const float v = *pl.controls[i];
        if (v == pl.seenControl[i] || !std::isfinite(v)) continue;
        pl.seenControl[i] = v;
        // Ports carry single precision: a port at the stored value rounded (a default such
        // as Dry's 6.7, a value from a saved state) leaves the exact value in the store.
        if (v == static_cast<float>(pl.params[i].load())) continue;
        pl.params[i].store(clampParam(i, v));
        pl.dirty.store(true);
    }
}

// LV2 activation comes off the audio thread with the ports connected (and a restored state
// in the store): the engine is built here, at the settings the ports and the state give, so
// the first run starts where they say instead of gliding there from the defaults. Always in
// the quality of real time, free-wheeling or not, so a bounce sounds as the session played.
void activateRun(LV2_Handle h) {
    Lv2Plugin& pl = self(h);
    readControls(pl);
    activate(pl, pl.sampleRate);
}

void run(LV2_Handle h, uint32_t frames) {
    Lv2Plugin& pl = self(h);
    readControls(pl);
    // Only the connected inputs count in the mean: one connected input is a mono host.
    float* in[2];
    uint32_t inCount = 0;
    for (const float* p : pl.audioIn)
        if (p) in[inCount++] = const_cast<float*>(p);
    const Channels input{in, nullptr, inCount};
    const Channels output{pl.audioOut, nullptr, 2};
    if (!runBlock(pl, input, output, frames)) zeroChannels(output, frames);
    if (pl.latency) *pl.latency = static_cast<float>(latencySamples(pl));
    if (pl.eye) *pl.eye = pl.idle.load() ? 0.0f : static_cast<float>(pl.eyeLevel.load());
    if (pl.cpuLoadPort) *pl.cpuLoadPort = static_cast<float>(pl.cpuLoad.load());
}

void deactivateRun(LV2_Handle h) { deactivate(self(h)); }

void cleanup(LV2_Handle h) { delete &self(h); }

LV2_State_Status saveState(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                           const LV2_Feature* const*) {
    Lv2Plugin& pl = self(h);
    if (!pl.stateKey || !store) return LV2_STATE_ERR_NO_FEATURE;
    try {
        const std::string text = stateText(pl.params);
        // An atom:String holds its terminating NUL.
        return store(handle, pl.stateKey, text.c_str(), text.size() + 1, pl.stringType,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                              const LV2_Feature* const*) {
    Lv2Plugin& pl = self(h);
    if (!pl.stateKey || !retrieve) return LV2_STATE_ERR_NO_FEATURE;
    try {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = static_cast<const char*>(retrieve(handle, pl.stateKey, &size, &type, &flags));
        if (!data) return LV2_STATE_ERR_NO_PROPERTY;
        if (type != pl.stringType) return LV2_STATE_ERR_BAD_TYPE;
        std::string text(data, strnlen(data, size));
        if (text.size() > STATE_MAX_BYTES || !isStateText(text)) return LV2_STATE_ERR_UNKNOWN;
        applyStateText(pl, text);
        // The ports as they are now stay unread until the host moves them.
        for (uint32_t i = 0; i < PARAM_COUNT; ++i)
            if (pl.controls[i]) pl.seenControl[i] = *pl.controls[i];
        return LV2_STATE_SUCCESS;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface STATE = {saveState, restoreState};

const void* extensionData(const char* uri) {
    return uri && std::strcmp(uri, LV2_STATE__interface) == 0 ? &STATE : nullptr;
}

}  // namespace

const LV2_Descriptor KORVEL_LV2_DESCRIPTOR = {
    KORVEL_LV2_URI, instantiate, connectPort, activateRun, run, deactivateRun, cleanup, extensionData,
};
