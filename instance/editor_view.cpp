#include "instance/editor_view.h"

#include <cmath>

namespace {

void queued(Instance& inst) {
    if (inst.editorQueued) inst.editorQueued(inst);
}

}  // namespace

void setParam(Instance& pl, int32_t index, double value) {
    // A drag computed over a zero-width window gives NaN; the store never takes one.
    if (index < 0 || index >= static_cast<int32_t>(PARAM_COUNT) || !std::isfinite(value)) return;
    const double v = clampParam(static_cast<uint32_t>(index), value);
    if (v == pl.params[index].load()) return;
    pl.params[index].exchange(v);
    pl.dirty.exchange(true);
    pl.editorEvents.value(index, v);
    queued(pl);
}

void gesture(Instance& pl, int32_t index, bool begin) {
    if (index < 0 || index >= static_cast<int32_t>(PARAM_COUNT)) return;
    if (begin) {
        // Every gesture carries a value, even a click that does not move the control or a drag
        // against its end stop: a host may take a gesture without one for a change to 0.
        pl.editorEvents.begin(index, pl.params[index].load());
    } else {
        if (index != pl.editorEvents.openGesture()) return;
        pl.editorEvents.end(index);
    }
    queued(pl);
}

void endEditorGesture(Instance& pl) {
    const int32_t open = pl.editorEvents.openGesture();
    if (open < 0) return;
    pl.editorEvents.end(open);
    queued(pl);
}
