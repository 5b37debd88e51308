/*
 * Builds plug-in instances and answers the host's lookups by string id. A host reaches a plug-in
 * factory through factoryById, the factory calls createPlugin, and the clap_plugin handle it
 * returns leads back to the Plugin record through plugin_data. From then on pl_ext gives out the
 * extension tables, whose callbacks find their instance the same way. The tables are constants
 * shared by all instances; what belongs to one instance lives in its record.
 */
#include "plugin/entry.h"

#include <cstring>
#include <new>

#include "plugin/activation.h"
#include "plugin/editor_ext.h"
#include "plugin/params_ext.h"
#include "plugin/ports.h"
#include "plugin/preset_discovery.h"
#include "plugin/preset_load.h"
#include "plugin/process.h"
#include "plugin/render_mode.h"
#include "plugin/state.h"
#include "instance/version.h"

namespace {

// Used both in DESC and in createPlugin's check, so the id a host reads from the descriptor is the
// one that creates an instance. The preset metadata names the plug-in through DESC.id too.
constexpr char PLUGIN_ID[] = "com.quimbelor.korvel-vantrell";

// The closing nullptr ends the list; CLAP passes no count with it.
const char* const FEATURES[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_MONO,
                                nullptr};

// These tables are filled by position, so each list must keep the member order of its CLAP struct.
const clap_plugin_latency_t EXT_LATENCY = {g_latency};
const clap_plugin_tail_t EXT_TAIL = {g_tail};
const clap_plugin_params_t EXT_PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};
const clap_plugin_audio_ports_t EXT_PORTS = {ap_count, ap_get};
const clap_plugin_configurable_audio_ports_t EXT_CAP = {cap_can, cap_apply};
const clap_plugin_state_t EXT_STATE = {st_save, st_load};
const clap_plugin_preset_load_t EXT_PRESET_LOAD = {preset_from_location};
const clap_plugin_render_t EXT_RENDER = {rd_hard_realtime, rd_set};

bool pl_init(const clap_plugin_t*) { return true; }
// Only raises the reset request, as pl_reset does; nothing is cleared within the call itself. The
// flag is atomic because the request may be picked up on another thread.
bool pl_start(const clap_plugin_t* plugin) {
    self(plugin).resetReq.store(true);
    return true;
}
void pl_stop(const clap_plugin_t*) {}
void pl_reset(const clap_plugin_t* plugin) { self(plugin).resetReq.store(true); }
void pl_main(const clap_plugin_t*) {}

const clap_plugin_t* createWithoutEditor(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) {
    return createPlugin(host, pluginId, nullptr);
}

}  // namespace

uint32_t fac_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t*, uint32_t index) {
    return index == 0 ? &DESC : nullptr;
}

const clap_plugin_t* createPlugin(const clap_host_t* host, const char* pluginId, EditorMaker makeEditor) {
    // An unknown or null id is turned away before anything is allocated.
    if (!pluginId || std::strcmp(pluginId, PLUGIN_ID) != 0) return nullptr;
    Plugin* pl = new (std::nothrow) Plugin(host);
    if (!pl) return nullptr;
    // The second member is plugin_data, which self() casts back to Plugin, so it must point at the
    // whole record. The handle is filled in before makeEditor runs, so an editor maker is given a
    // record whose handle is already complete.
    pl->plugin = {&DESC,    pl,      pl_init,  pl_destroy, pl_activate, pl_deactivate,
                  pl_start, pl_stop, pl_reset, pl_process, pl_ext,      pl_main};
    if (makeEditor) {
        try {
            pl->editor = makeEditor(*pl);
        } catch (...) {
            // An exception must not cross into the host's C code. The record has not been handed
            // out yet, so it is still ours to delete.
            delete pl;
            return nullptr;
        }
    }
    // The handle is a member of the record and is valid just as long as the record lives.
    return &pl->plugin;
}

const clap_plugin_descriptor_t DESC = {
    CLAP_VERSION,
    PLUGIN_ID,
    "Korvel Vantrell (after Murvan Skelvor KX 317 R)",
    "quimbelor",
    "",
    "",
    "",
    PLUGIN_VERSION,
    "Tube echo with magnetic drum after the schematic of the Murvan Skelvor KX 317 R: input, mixer and "
    "record amplifier as tube circuits (ECC83, ECC82), steel-wire drum with four playback heads (74, 149, "
    "223, 298 ms at 50 Hz), permanent-magnet erase, playback preamps, ECHO/REPEAT/SWELL, playback and "
    "feedback head buttons, length of swell, volume, bass, treble, magic eye; level, output and 50/60 Hz "
    "drum speed added, trimmer TD as dry control and varispeed (a later modification); mono",
    FEATURES,
};

const clap_plugin_factory_t FACTORY = {fac_count, fac_desc, createWithoutEditor};

bool entry_init(const char*) { return true; }
void entry_deinit() {}

const void* factoryById(const char* factoryId, const clap_plugin_factory_t& factory) {
    if (!factoryId) return nullptr;
    // The caller's factory is returned by address, so it must outlive the host's use of it; a
    // temporary would dangle.
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return &factory;
    if (std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &PRESET_DISCOVERY_FACTORY;
    return nullptr;
}

// Every table is offered whatever the state of the instance; the editor's two to the
// instances that have an editor.
const void* pl_ext(const clap_plugin_t* plugin, const char* id) {
    if (!id) return nullptr;
    struct Row {
        const char* id;
        const void* table;
    };
    static const Row EDITOR_ROWS[] = {
        {CLAP_EXT_GUI, &EXT_GUI},
        {CLAP_EXT_TIMER_SUPPORT, &EXT_TIMER},
    };
    // Without an editor these rows are skipped, and a query for gui or timer support runs through
    // ROWS to the final null.
    if (plugin && self(plugin).editor)
        for (const Row& r : EDITOR_ROWS)
            if (std::strcmp(id, r.id) == 0) return r.table;
    // The compat ids share the table of the current id, so hosts that ask by either name reach the
    // same callbacks.
    static const Row ROWS[] = {
        {CLAP_EXT_LATENCY, &EXT_LATENCY},
        {CLAP_EXT_TAIL, &EXT_TAIL},
        {CLAP_EXT_PARAMS, &EXT_PARAMS},
        {CLAP_EXT_AUDIO_PORTS, &EXT_PORTS},
        {CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, &EXT_CAP},
        {CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT, &EXT_CAP},
        {CLAP_EXT_STATE, &EXT_STATE},
        {CLAP_EXT_PRESET_LOAD, &EXT_PRESET_LOAD},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &EXT_PRESET_LOAD},
        {CLAP_EXT_RENDER, &EXT_RENDER},
    };
    for (const Row& r : ROWS)
        if (std::strcmp(id, r.id) == 0) return r.table;
    return nullptr;
}
