// The knob readout: while a knob is turned or pointed at, the status line gives way to its
// parameter's name and value, in the texts the host shows for the parameter.
#include <string>

#include "gui/gui.h"
#include "gui/hit_test.h"
#include "gui/layout.h"
#include "instance/params.h"

namespace korvelgui {

int Gui::readoutKnob() const {
    if (dragKnob >= 0 && dragKnob < KNOB_COUNT) return dragKnob;
    if (hover >= HIT_KNOB && hover < HIT_KNOB + KNOB_COUNT) return hover - HIT_KNOB;
    return -1;
}

std::string Gui::statusShown() const {
    const int k = readoutKnob();
    if (k < 0) return statusText ? statusText() : std::string();
    const int p = KNOB_PARAMS[k];
    // The params extension's own value text, in the C locale whatever the host's.
    char value[64];
    paramValueText(static_cast<uint32_t>(p), param(p), value, sizeof value);
    return std::string(PARAM_TABLE[p].name) + ": " + value;
}

}  // namespace korvelgui
