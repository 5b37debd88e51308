#include "plugin/process.h"

#include <xmmintrin.h>

#include <algorithm>

#include "plugin/events.h"

namespace {

// Flush-to-zero and denormals-are-zero for the call, restored on every way out.
class DenormalGuard {
public:
    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~DenormalGuard() { _mm_setcsr(saved_); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_;
};

}  // namespace

void zeroOut(const clap_process_t* process) {
    if (!process || !process->audio_outputs) return;
    const uint32_t frames = process->frames_count;
    for (uint32_t p = 0; p < process->audio_outputs_count; ++p) {
        const clap_audio_buffer_t& port = process->audio_outputs[p];
        for (uint32_t c = 0; c < port.channel_count; ++c) {
            if (port.data32) {
                if (port.data32[c]) std::fill_n(port.data32[c], frames, 0.0f);
            } else if (port.data64) {
                if (port.data64[c]) std::fill_n(port.data64[c], frames, 0.0);
            }
        }
    }
}

clap_process_status pl_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    DenormalGuard fpMode;
    if (!process) return CLAP_PROCESS_CONTINUE;
    Plugin& pl = self(plugin);
    try {
        apply_events(pl, process->in_events);
        emit_gui(pl, process->out_events);
        if (!pl.active.load() || !pl.core || process->audio_inputs_count == 0 ||
            process->audio_outputs_count == 0 || !process->audio_inputs || !process->audio_outputs) {
            zeroOut(process);
            return CLAP_PROCESS_CONTINUE;
        }
        // The engine's audio loop joins here; until then an active instance is silent.
        zeroOut(process);
    } catch (...) {
        zeroOut(process);
    }
    return CLAP_PROCESS_CONTINUE;
}
