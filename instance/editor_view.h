// What an editor does to the instance: set a value, open and close a gesture. Each change goes
// into the store and the editor event queue, and the instance's editorQueued hook tells the
// format's adapter that there is something to send.
#pragma once

#include <cstdint>

#include "instance/instance.h"

// The editor's setter: store, raise dirty, queue the value (framed unless its gesture is open).
void setParam(Instance& inst, int32_t index, double value);

// The editor's gesture call: only one editor gesture is open at a time; a begin carries the
// parameter's present value.
void gesture(Instance& inst, int32_t index, bool begin);

// The editor goes away: its open gesture, if any, ends for the host.
void endEditorGesture(Instance& inst);
