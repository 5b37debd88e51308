// A host's preset indexer: takes the preset-discovery factory of a loaded library, lets its
// provider declare what it offers and collects each preset's metadata, the way a host's
// preset browser fills itself. Shared by the tests and korvel-render.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/clap/preset_discovery.h"
#include "tools/host/host.h"

namespace host {

struct PresetFiletype {
    std::string name, description, extension;
};

struct PresetLocation {
    uint32_t flags = 0;
    std::string name;
    uint32_t kind = 0;
    std::string location;  // empty for a location inside the plug-in
};

// One preset as the provider reported it, and where it came from.
struct PresetInfo {
    uint32_t kind = 0;
    std::string location;  // the file for a preset in a file, else empty
    std::string name;
    bool hasLoadKey = false;
    std::string loadKey;
    std::vector<std::pair<std::string, std::string>> pluginIds;  // (abi, id)
    uint32_t flags = 0;
    std::vector<std::string> creators;
    std::string description;
    uint64_t created = 0, modified = 0;
    std::vector<std::string> features;
};

// What one get_metadata call gave: its result, the presets and the errors reported, and how
// often metadata arrived before any begin_preset (a breach of the protocol).
struct PresetMetadata {
    bool ok = false;
    std::vector<PresetInfo> presets;
    std::vector<std::pair<int32_t, std::string>> errors;
    int outOfOrder = 0;
};

class PresetProvider {
public:
    // The library's first provider (or the one with this id), created and initialised.
    explicit PresetProvider(const Library& lib, const char* providerId = nullptr);
    ~PresetProvider();
    PresetProvider(const PresetProvider&) = delete;
    PresetProvider& operator=(const PresetProvider&) = delete;

    bool ok() const { return provider != nullptr && initialised; }

    PresetMetadata metadata(uint32_t kind, const char* location) const;

    // Every declared location: the plug-in's own, and each file with a declared extension in a
    // declared folder (not descending into sub-folders), or the declared file itself. Files
    // that fail add their errors to `errors`.
    std::vector<PresetInfo> crawl(std::vector<std::string>* errors = nullptr) const;

    const clap_preset_discovery_factory_t* factory = nullptr;
    const clap_preset_discovery_provider_t* provider = nullptr;
    bool initialised = false;
    std::vector<PresetFiletype> filetypes;
    std::vector<PresetLocation> locations;

private:
    clap_preset_discovery_indexer_t indexer_{};
};

}  // namespace host
