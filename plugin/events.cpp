/*
 * Carries parameter changes between the host's event lists and the plug-in. Incoming values are
 * checked, clamped and written to the parameter store; queued editor actions are turned into CLAP
 * value and gesture events. par_flush runs both in that order, and requestFlush asks the host to
 * call for such an exchange.
 */
#include "plugin/events.h"

#include <cmath>

void applyParamEvents(Plugin& pl, const clap_input_events_t* in) {
    if (!in || !in->size || !in->get) return;
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i) {
        const clap_event_header_t* h = in->get(in, i);
        // Type numbers have meaning only within their event space, so the space is checked along
        // with the type.
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE) continue;
        // A short record would make us read past the host's event.
        if (h->size < sizeof(clap_event_param_value_t)) continue;
        const auto* ev = reinterpret_cast<const clap_event_param_value_t*>(h);
        // The id indexes the store directly, so it must be below PARAM_COUNT; infinities and NaN
        // are dropped rather than clamped.
        if (ev->param_id >= PARAM_COUNT || !std::isfinite(ev->value)) continue;
        pl.params[ev->param_id].store(clampParam(ev->param_id, ev->value));
        pl.dirty.store(true);
    }
}

void emitEditorEvents(Plugin& pl, const clap_output_events_t* out) {
    // Checked once, outside the drain: the queue is emptied even when there is nowhere to send.
    const bool sends = out && out->try_push;
    pl.editorEvents.drain(pl.params, [&](const EditorEventQueue::Event& e) {
        if (!sends) return;
        if (e.kind == EditorEventQueue::Kind::value) {
            clap_event_param_value_t v{};
            v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = static_cast<clap_id>(e.param);
            v.cookie = nullptr;
            // In CLAP, -1 is the wildcard for note, port, channel and key, so the value applies to
            // the whole plug-in.
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            v.value = e.value;
            out->try_push(out, &v.header);
        } else {
            clap_event_param_gesture_t g{};
            const uint16_t type =
                e.kind == EditorEventQueue::Kind::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            g.param_id = static_cast<clap_id>(e.param);
            out->try_push(out, &g.header);
        }
    });
}

void requestFlush(Instance& inst) {
    // The downcast holds because the Plugin constructor is what installs this hook, on its own
    // Instance base.
    const Plugin& pl = static_cast<const Plugin&>(inst);
    if (const auto* hp = hostExt<clap_host_params_t>(pl, CLAP_EXT_PARAMS); hp && hp->request_flush)
        hp->request_flush(pl.host);
}
