// The per-instance record: everything one plug-in instance owns.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "circuits/setting.h"
#include "engine/core.h"
#include "plugin/clap/clap.h"
#include "plugin/editor.h"
#include "plugin/editor_event_queue.h"
#include "plugin/params.h"
#include "plugin/smoother.h"

struct Plugin {
    std::atomic<uint32_t> inChannels{2};
    std::atomic<uint32_t> outChannels{2};
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    double sampleRate = 48000;
    std::unique_ptr<korvel::Core> core;
    ParamStore params;
    // The parameters changed since the audio thread last looked.
    std::atomic<bool> dirty{true};
    // The next block clears the drum and wakes the engine (start_processing, reset).
    std::atomic<bool> resetReq{true};
    std::atomic<bool> active{false};
    // The host renders offline (clap.render): the next activation builds the costlier engine.
    std::atomic<bool> offline{false};
    // Published by the audio thread for the editor: processor load, the magic eye's level.
    std::atomic<double> cpuLoad{0};
    std::atomic<double> eyeLevel{0};
    // Monotonic clock (ns) at the end of the last block the engine processed.
    std::atomic<int64_t> lastBlockNs{0};
    // Blocks written as silence because their processing failed (an exception), for the
    // editor to show: the audio thread may not log.
    std::atomic<uint64_t> silencedBlocks{0};
    // The mono block the engine runs on, sized at activation.
    std::vector<float> inBuf;
    std::vector<float> outBuf;
    // Samples of silence in and out so far: enough of them put the engine to rest (idle)
    // until sound returns.
    int64_t silentSamples = 0;
    std::atomic<bool> idle{false};
    // The setting the engine was last given: it glides towards the parameters' setting.
    korvel::Setting cur;
    // Output gain and input level (volts at full scale) follow their parameters sample by
    // sample; both start where the parameters are after activation and reset.
    Smoother outGain;
    Smoother level;
    // The editor's changes on their way to the host, in order: the editor queues them,
    // the process or flush call sends them.
    EditorEventQueue editorEvents;
    // The editor, when the factory gave the instance one; last, so it goes first.
    std::unique_ptr<Editor> editor;

    explicit Plugin(const clap_host_t* h);
};

static_assert(std::atomic<double>::is_always_lock_free, "the parameter store must be lock-free");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the audio thread counts without a lock");

// The instance behind a clap_plugin handle the host passes back.
inline Plugin& self(const clap_plugin_t* p) { return *static_cast<Plugin*>(p->plugin_data); }

// A host extension, or null when the host does not offer it.
template <class T>
const T* hostExt(const Plugin& pl, const char* id) {
    if (!pl.host || !pl.host->get_extension) return nullptr;
    return static_cast<const T*>(pl.host->get_extension(pl.host, id));
}
