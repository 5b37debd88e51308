#include "plugin/render_mode.h"

bool rd_hard_realtime(const clap_plugin_t*) { return false; }

bool rd_set(const clap_plugin_t* plugin, clap_plugin_render_mode mode) {
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE) return false;
    Plugin& pl = self(plugin);
    const bool offline = mode == CLAP_RENDER_OFFLINE;
    pl.offline.store(offline);
    // The engine is built for one mode; the audio thread may be using it, so a new one waits
    // for the host's next activation.
    const korvel::Core::Quality wanted = offline ? korvel::Core::Quality::Render : korvel::Core::Quality::RealTime;
    if (pl.core && pl.core->quality != wanted && pl.host && pl.host->request_restart) pl.host->request_restart(pl.host);
    return true;
}
