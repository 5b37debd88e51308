/*
 * Answers the host's questions about parameters and exchanges events with it outside of
 * processing. Ids equal table indices, so one comparison with PARAM_COUNT guards each lookup, and
 * a bad id or null pointer gives false with the output untouched. Text conversion is left to
 * params.cpp and event handling to events.cpp.
 */
#include "plugin/params_ext.h"

#include <cstring>

#include "plugin/events.h"

uint32_t par_count(const clap_plugin_t*) { return PARAM_COUNT; }

bool par_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= PARAM_COUNT || !info) return false;
    const ParamDesc& d = PARAM_TABLE[index];
    // Clearing the record first also supplies the terminators: the strncpy calls below stop one
    // byte short of each array.
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags =
        d.names ? CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM : CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    std::strncpy(info->name, d.name, sizeof info->name - 1);
    std::strncpy(info->module, "Korvel Vantrell", sizeof info->module - 1);
    info->min_value = d.min;
    info->max_value = d.max;
    info->default_value = d.def;
    return true;
}

bool par_value(const clap_plugin_t* plugin, clap_id id, double* out) {
    if (id >= PARAM_COUNT || !out) return false;
    *out = self(plugin).params[id].load();
    return true;
}

bool par_v2t(const clap_plugin_t*, clap_id id, double value, char* buffer, uint32_t capacity) {
    if (id >= PARAM_COUNT || !buffer) return false;
    paramValueText(id, value, buffer, capacity);
    return true;
}

bool par_t2v(const clap_plugin_t*, clap_id id, const char* text, double* out) {
    if (id >= PARAM_COUNT || !text || !out) return false;
    *out = paramTextValue(id, text);
    return true;
}

void par_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
    try {
        Plugin& pl = self(plugin);
        // Host values go into the store before the editor's queue is drained.
        applyParamEvents(pl, in);
        emitEditorEvents(pl, out);
    } catch (...) {
        // A failed lock leaves the queue for the next block.
    }
}
