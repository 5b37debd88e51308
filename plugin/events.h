// Parameter events in from the host, editor events out to the host.
#pragma once

#include <cstdint>

#include "instance/editor_view.h"
#include "plugin/plugin.h"

// Host parameter values into the store, clamped; everything else is ignored.
void applyParamEvents(Plugin& pl, const clap_input_events_t* in);

// Drains the editor queue into output events, in order; a null list drops them.
void emitEditorEvents(Plugin& pl, const clap_output_events_t* out);

// Asks the host for a flush when it offers the params extension; the instance's
// editorQueued hook.
void requestFlush(Instance& inst);
