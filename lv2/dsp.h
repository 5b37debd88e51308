// The LV2 plug-in's DSP: an instance (instance/instance.h) behind LV2's descriptor, its control
// ports read into the parameter store once per run, its audio ports mixed to mono and the
// result on both outputs, its state the index=value text.
#pragma once

#include <lv2/core/lv2.h>

extern const LV2_Descriptor KORVEL_LV2_DESCRIPTOR;
