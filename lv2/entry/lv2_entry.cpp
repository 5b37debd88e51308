// The LV2 DSP library's one exported symbol.
#include "lv2/dsp.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &KORVEL_LV2_DESCRIPTOR : nullptr;
}
