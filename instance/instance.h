// One instance of the echo, whatever plug-in format hosts it: the parameter store, the engine
// and what the audio loop keeps between blocks, the figures published for an editor and the
// editor's event queue. A format's adapter owns one and translates its host's calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "circuits/setting.h"
#include "engine/core.h"
#include "instance/editor_event_queue.h"
#include "instance/params.h"
#include "instance/smoother.h"

struct Instance {
    double sampleRate = 48000;
    std::unique_ptr<korvel::Core> core;
    ParamStore params;
    // The parameters changed since the audio thread last looked.
    std::atomic<bool> dirty{true};
    // The next block clears the drum and wakes the engine (start of processing, reset).
    std::atomic<bool> resetReq{true};
    std::atomic<bool> active{false};
    // The host renders offline: the next activation builds the costlier engine.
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
    // The editor's changes on their way to the host, in order: the editor queues them, the
    // format's adapter sends them from its audio callback (or a flush).
    EditorEventQueue editorEvents;
    // Called on the editor's thread after it queued an event, so the adapter can ask its host
    // to collect them; null when nobody needs telling.
    void (*editorQueued)(Instance&) = nullptr;

    Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
};

static_assert(std::atomic<double>::is_always_lock_free, "the parameter store must be lock-free");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the audio thread counts without a lock");

// The delay of the output behind the input, in samples at the active rate.
uint32_t latencySamples(const Instance& inst);

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonicNs();
