// The one symbol the shared object exports. This file is the module's own source, built into
// the .clap alone and into neither library: it joins the shell (plugin/) and its X11 editor
// (gui/), the one place where the two meet.
#include "gui/x11_editor.h"
#include "plugin/entry.h"

namespace {

const void* moduleFactory(const char* factoryId) { return factoryById(factoryId, korvelgui::FACTORY_WITH_EDITOR); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION,
    entry_init,
    entry_deinit,
    moduleFactory,
};
