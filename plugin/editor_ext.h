// The CLAP gui and timer-support extensions: trampolines that find the instance's editor
// and forward to it. Offered only to instances that have an editor.
#pragma once

#include "plugin/plugin.h"

extern const clap_plugin_gui_t EXT_GUI;
extern const clap_plugin_timer_support_t EXT_TIMER;
