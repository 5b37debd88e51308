#include "plugin/preset_discovery.h"

#include <cstring>
#include <new>
#include <string>

#include "instance/builtin_presets.h"
#include "instance/clean_text.h"
#include "plugin/entry.h"
#include "instance/preset_store.h"

namespace {

const clap_preset_discovery_provider_descriptor_t PROVIDER_DESC = {
    CLAP_VERSION,
    "com.quimbelor.korvel-vantrell.presets",
    "Korvel Vantrell presets",
    "quimbelor",
};

struct Provider {
    clap_preset_discovery_provider_t clap{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
};

// The host's receiver, each call made only when the host filled it in. Every text it gets
// is clean and bounded, whatever the file held.
struct Report {
    const clap_preset_discovery_metadata_receiver_t* r;

    void error(const PresetError& e) const {
        if (r->on_error) r->on_error(r, e.osError, messageForHost(e).c_str());
    }
    // Every preset's metadata; false when the host wants no more.
    bool preset(const PresetText& p, const char* loadKey, uint32_t flags, uint64_t modified) const {
        const std::string name = cleanText(p.name, PRESET_NAME_MAX_BYTES);
        const std::string creator = cleanText(p.creator, PRESET_CREATOR_MAX_BYTES);
        const std::string description = cleanText(p.description, PRESET_DESCRIPTION_MAX_BYTES);
        if (!r->begin_preset || !r->begin_preset(r, name.c_str(), loadKey)) return false;
        const clap_universal_plugin_id_t id = {"clap", DESC.id};
        if (r->add_plugin_id) r->add_plugin_id(r, &id);
        if (r->set_flags) r->set_flags(r, flags);
        if (!creator.empty() && r->add_creator) r->add_creator(r, creator.c_str());
        if (!description.empty() && r->set_description) r->set_description(r, description.c_str());
        if (modified != CLAP_TIMESTAMP_UNKNOWN && r->set_timestamps)
            r->set_timestamps(r, CLAP_TIMESTAMP_UNKNOWN, modified);
        return true;
    }
};

bool pv_init(const clap_preset_discovery_provider_t* provider) {
    try {
        const auto* self = static_cast<const Provider*>(provider->provider_data);
        const clap_preset_discovery_indexer_t* ix = self->indexer;
        if (!ix || !ix->declare_filetype || !ix->declare_location) return false;
        const clap_preset_discovery_filetype_t filetype = {
            "Korvel Vantrell preset", "The plug-in's settings as index=value lines", PRESET_FILE_EXTENSION};
        ix->declare_filetype(ix, &filetype);
        // The built-in presets as the read-only files shipped beside the .clap, one preset each.
        // Without that folder (a bare .clap copied somewhere) they are offered from inside the
        // plug-in, as CLAP intends; the ecosystem's validator (0.4.1) deadlocks on a location
        // of that kind holding more than one preset, which is its own fault. Nothing is written
        // for a scan: a host may scan as anyone, with any home.
        const std::string factory = factoryPresetFolder();
        const bool asFiles = !factory.empty();
        const clap_preset_discovery_location_t builtins = {
            CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Korvel Vantrell factory presets",
            asFiles ? CLAP_PRESET_DISCOVERY_LOCATION_FILE : CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
            asFiles ? factory.c_str() : nullptr};
        ix->declare_location(ix, &builtins);
        // Looked up afresh each time: the user may have made the folder since the last scan.
        const std::string folder = userPresetFolder();
        if (isFolder(folder)) {
            const clap_preset_discovery_location_t user = {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT,
                                                           "Korvel Vantrell user presets",
                                                           CLAP_PRESET_DISCOVERY_LOCATION_FILE, folder.c_str()};
            ix->declare_location(ix, &user);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void pv_destroy(const clap_preset_discovery_provider_t* provider) {
    delete static_cast<Provider*>(provider->provider_data);
}

bool pv_metadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                 const clap_preset_discovery_metadata_receiver_t* receiver) {
    if (!receiver) return false;
    const Report report{receiver};
    try {
        PresetText preset;
        PresetError error;
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
            for (size_t i = 0; i < BUILTIN_PRESET_COUNT; ++i) {
                const char* key = BUILTIN_PRESETS[i].key;
                if (!readBuiltinPreset(key, preset, error)) {
                    report.error(error);
                    return false;
                }
                if (!report.preset(preset, key, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, CLAP_TIMESTAMP_UNKNOWN))
                    break;
            }
            return true;
        }
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) {
            uint64_t modified = CLAP_TIMESTAMP_UNKNOWN;
            if (!readPresetFile(location, preset, error, &modified)) {
                report.error(error);
                return false;
            }
            // One preset per file: no load key. A factory file's time says when it was built or
            // installed, nothing about the preset.
            if (isIn(location, factoryPresetFolder()))
                report.preset(preset, nullptr, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, CLAP_TIMESTAMP_UNKNOWN);
            else
                report.preset(preset, nullptr, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, modified);
            return true;
        }
        report.error({0, "unknown kind of preset location " + std::to_string(kind)});
        return false;
    } catch (...) {
        report.error({0, "out of memory"});
        return false;
    }
}

const void* pv_extension(const clap_preset_discovery_provider_t*, const char*) { return nullptr; }

uint32_t df_count(const clap_preset_discovery_factory_t*) { return 1; }

const clap_preset_discovery_provider_descriptor_t* df_descriptor(const clap_preset_discovery_factory_t*,
                                                                 uint32_t index) {
    return index == 0 ? &PROVIDER_DESC : nullptr;
}

const clap_preset_discovery_provider_t* df_create(const clap_preset_discovery_factory_t*,
                                                  const clap_preset_discovery_indexer_t* indexer,
                                                  const char* providerId) {
    if (!providerId || std::strcmp(providerId, PROVIDER_DESC.id) != 0) return nullptr;
    Provider* p = new (std::nothrow) Provider;
    if (!p) return nullptr;
    p->indexer = indexer;
    p->clap = {&PROVIDER_DESC, p, pv_init, pv_destroy, pv_metadata, pv_extension};
    return &p->clap;
}

}  // namespace

const clap_preset_discovery_factory_t PRESET_DISCOVERY_FACTORY = {df_count, df_descriptor, df_create};
