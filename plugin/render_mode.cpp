#include "plugin/render_mode.h"

bool rd_hard_realtime(const clap_plugin_t*) { return false; }

bool rd_set(const clap_plugin_t* plugin, clap_plugin_render_mode mode) {
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE) return false;
    // The engine is built for one mode and the audio thread may be using it: the mode is
    // kept for the next activation, which builds the engine of that form. The plug-in asks
    // the host for no restart: an active instance takes the new form once it is reactivated.
    self(plugin).offline.store(mode == CLAP_RENDER_OFFLINE);
    return true;
}
