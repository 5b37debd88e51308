/*
 * Carries a host's request to load a preset into a running instance. The kind of location picks
 * the reader, the text is parsed whole into a local PresetText, and only then do its values go
 * into the store. A refusal or a success is passed to the host through its preset-load callbacks,
 * when it offers them.
 */
#include "plugin/preset_load.h"

#include <string>

#include "plugin/plugin.h"
#include "instance/preset_store.h"
#include "plugin/state.h"

namespace {

const clap_host_preset_load_t* hostPresetLoad(const Plugin& pl) {
    if (const auto* h = hostExt<clap_host_preset_load_t>(pl, CLAP_EXT_PRESET_LOAD)) return h;
    return hostExt<clap_host_preset_load_t>(pl, CLAP_EXT_PRESET_LOAD_COMPAT);
}

bool readPreset(uint32_t kind, const char* location, const char* loadKey, PresetText& preset, PresetError& error) {
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return readBuiltinPreset(loadKey, preset, error);
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) return readPresetFile(location, preset, error);
    // No system call failed here, so the error carries 0 instead of an errno.
    error = {0, "unknown kind of preset location " + std::to_string(kind)};
    return false;
}

}  // namespace

bool preset_from_location(const clap_plugin_t* plugin, uint32_t kind, const char* location, const char* loadKey) {
    Plugin& pl = self(plugin);
    const clap_host_preset_load_t* host = hostPresetLoad(pl);
    try {
        PresetText preset;
        PresetError error;
        if (!readPreset(kind, location, loadKey, preset, error)) {
            if (host && host->on_error)
                host->on_error(pl.host, kind, location, loadKey, error.osError, messageForHost(error).c_str());
            return false;
        }
        // The state load's road: atomic stores and dirty, which the audio thread reads at
        // its next update chunk; nothing here waits for it.
        loadStateText(pl, preset.values);
        if (host && host->loaded) host->loaded(pl.host, kind, location, loadKey);
        return true;
    } catch (...) {
        // The caller is C code, so no exception may cross back into it.
        return false;
    }
}
