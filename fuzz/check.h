// What the fuzz targets share: a check that stops the run on the first broken property,
// and the in-process instances (tools/host) each target keeps for the whole run.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plugin/entry.h"
#include "plugin/plugin.h"
#include "tools/host/host.h"

// A broken property is a finding like a crash: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace fuzz {

// The instance's plug-in. One that could not be made ends the run: nothing could be
// tested with it.
inline const clap_plugin_t* made(const host::Instance& inst) {
    if (!inst.plugin) std::abort();
    return inst.plugin;
}

// The editor queue as a new instance has it: no open gesture, nothing queued.
inline void dropEditorEvents(Plugin& pl) {
    pl.editorEvents.end(pl.editorEvents.openGesture());
    pl.editorEvents.drain(pl.params, [](const EditorEventQueue::Event&) {});
}

// Every stored value is a number inside its row's range.
inline bool storeInRange(const Plugin& pl) {
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const double v = pl.params[i].load();
        if (!std::isfinite(v) || v < PARAM_TABLE[i].min || v > PARAM_TABLE[i].max) {
            std::fprintf(stderr, "parameter %u holds %.17g\n", i, v);
            return false;
        }
    }
    return true;
}

// Reads the input front to back; past its end every read gives zeros.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    double f64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(u8()) << (8 * i);
        double v;
        static_assert(sizeof v == sizeof bits);
        __builtin_memcpy(&v, &bits, sizeof v);
        return v;
    }
    size_t left() const { return pos < size ? size - pos : 0; }
};

}  // namespace fuzz
