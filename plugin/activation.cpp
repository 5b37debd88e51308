#include "plugin/activation.h"

bool pl_activate(const clap_plugin_t* plugin, double rate, uint32_t, uint32_t) { return activate(self(plugin), rate); }

void pl_deactivate(const clap_plugin_t* plugin) { deactivate(self(plugin)); }

void pl_destroy(const clap_plugin_t* plugin) {
    Plugin* pl = &self(plugin);
    // The editor first: it gives the host's timer back and closes its window and display.
    pl->editor.reset();
    releaseEngine(*pl);
    delete pl;
}
