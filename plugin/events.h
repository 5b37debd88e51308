// Parameter events in from the host, editor events out to the host.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"

// Host parameter values into the store, clamped; everything else is ignored.
void applyParamEvents(Plugin& pl, const clap_input_events_t* in);

// Drains the editor queue into output events, in order; a null list drops them.
void emitEditorEvents(Plugin& pl, const clap_output_events_t* out);

// The editor's setter: store, raise dirty, queue the value (framed unless its gesture is open).
void setParam(Plugin& pl, int32_t index, double value);

// The editor's gesture call: only one editor gesture is open at a time; a begin carries the
// parameter's present value.
void gesture(Plugin& pl, int32_t index, bool begin);

// The editor goes away: its open gesture, if any, ends for the host.
void endEditorGesture(Plugin& pl);

// Asks the host for a flush when it offers the params extension.
void requestFlush(const Plugin& pl);
