// The one symbol the shared object exports.
#include "plugin/entry.h"

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION,
    entry_init,
    entry_deinit,
    entry_factory,
};
