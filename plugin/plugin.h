// The per-instance record: everything one plug-in instance owns.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "circuits/setting.h"
#include "engine/core.h"
#include "plugin/clap/clap.h"
#include "plugin/params.h"

namespace korvelgui {
struct Gui;
}
struct _XDisplay;

struct Plugin {
    // One queued editor event for the host.
    struct EditorEvent {
        int32_t param;
        double value;
        int32_t kind;  // 0 value, 1 gesture begin, 2 gesture end
    };
    enum : int32_t { EV_VALUE = 0, EV_BEGIN = 1, EV_END = 2 };

    std::atomic<uint32_t> inChannels{2};
    std::atomic<uint32_t> outChannels{2};
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    double sampleRate = 48000;
    std::unique_ptr<korvel::Core> core;
    ParamStore params;
    std::atomic<bool> dirty{true};
    std::atomic<bool> resetReq{true};
    std::atomic<bool> active{false};
    std::atomic<double> cpuLoad{0};
    std::atomic<double> eyeLevel{0};
    std::vector<float> inBuf;
    std::vector<float> outBuf;
    int64_t silentSamples = 0;
    std::atomic<bool> idle{false};
    korvel::Setting cur;
    double outGain = 1.0;
    korvelgui::Gui* gui = nullptr;
    _XDisplay* display = nullptr;
    uint32_t timerId = UINT32_MAX;
    std::mutex evMutex;
    std::recursive_mutex guiMutex;
    std::deque<EditorEvent> events;
    int32_t gestureParam = -1;
    double guiW = 1640.0, guiH = 0.0;
    std::string statusKey, statusLine;
    int32_t statusTicks = 0;

    explicit Plugin(const clap_host_t* h);
};

static_assert(std::atomic<double>::is_always_lock_free, "the parameter store must be lock-free");

// The instance behind a clap_plugin handle the host passes back.
inline Plugin& self(const clap_plugin_t* p) { return *static_cast<Plugin*>(p->plugin_data); }

// A host extension, or null when the host does not offer it.
template <class T>
const T* hostExt(const Plugin& pl, const char* id) {
    if (!pl.host || !pl.host->get_extension) return nullptr;
    return static_cast<const T*>(pl.host->get_extension(pl.host, id));
}
