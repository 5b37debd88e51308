/*
 * Runs one audio block: parameter events in, editor events out, then the first input and output
 * port through runBlock. Silence fills the output ports when ports are missing, runBlock returns
 * false or something throws.
 */
#include "plugin/process.h"

#include "instance/block.h"
#include "plugin/events.h"

namespace {

Channels channelsOf(const clap_audio_buffer_t& port) { return {port.data32, port.data64, port.channel_count}; }

}  // namespace

void zeroOut(const clap_process_t* process) {
    if (!process || !process->audio_outputs) return;
    for (uint32_t p = 0; p < process->audio_outputs_count; ++p)
        zeroChannels(channelsOf(process->audio_outputs[p]), process->frames_count);
}

clap_process_status pl_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    DenormalGuard fpMode;
    if (!process) return CLAP_PROCESS_CONTINUE;
    Plugin& pl = self(plugin);
    try {
        // Events come before the port check, so parameters still move in a block without audio
        // ports.
        applyParamEvents(pl, process->in_events);
        emitEditorEvents(pl, process->out_events);
        const bool ports = process->audio_inputs_count > 0 && process->audio_outputs_count > 0 &&
                           process->audio_inputs && process->audio_outputs;
        if (!ports || !runBlock(pl, channelsOf(process->audio_inputs[0]), channelsOf(process->audio_outputs[0]),
                                process->frames_count))
            zeroOut(process);
    } catch (...) {
        // The count orders no other data here, so relaxed is enough.
        pl.silencedBlocks.fetch_add(1, std::memory_order_relaxed);
        zeroOut(process);
    }
    return CLAP_PROCESS_CONTINUE;
}
