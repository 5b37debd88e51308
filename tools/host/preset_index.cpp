/*
 * Runs a plug-in's preset discovery from the host's side, turning C callbacks into plain vectors.
 * The constructor hands the provider an indexer whose callbacks record the declared file types and
 * locations. crawl walks those locations and calls metadata for each one or for each matching file
 * in it. metadata in turn passes the provider a receiver that gathers presets and errors in a
 * Collector. The callbacks capture nothing, so they find their object through the data pointer
 * stored in the indexer or receiver.
 */
#include "tools/host/preset_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Turns null into an empty string, since building a std::string from a null pointer is undefined.
std::string text(const char* s) { return s ? s : ""; }

// Lives for one get_metadata call. kind and location are the arguments of that call, which
// begin_preset copies into every preset it opens.
struct Collector {
    uint32_t kind;
    std::string location;
    PresetMetadata result;

    // The preset the metadata calls describe; counts a call that comes before any.
    PresetInfo* current() {
        // The pointer holds only until the next begin_preset, whose push_back may move the
        // vector's storage, so each callback asks for it again.
        if (result.presets.empty()) {
            ++result.outOfOrder;
            return nullptr;
        }
        return &result.presets.back();
    }
};

Collector& of(const clap_preset_discovery_metadata_receiver_t* r) { return *static_cast<Collector*>(r->receiver_data); }

// The receiver keeps a bare pointer to c, so c must stay in place for as long as the provider may
// call back.
clap_preset_discovery_metadata_receiver_t receiverFor(Collector& c) {
    clap_preset_discovery_metadata_receiver_t r{};
    r.receiver_data = &c;
    r.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t os, const char* msg) {
        of(r).result.errors.emplace_back(os, text(msg));
    };
    r.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
        Collector& c = of(r);
        PresetInfo p;
        p.kind = c.kind;
        p.location = c.location;
        p.name = text(name);
        // A null key and an empty key both end up as an empty loadKey; this flag keeps them apart.
        p.hasLoadKey = key != nullptr;
        p.loadKey = text(key);
        c.result.presets.push_back(std::move(p));
        return true;
    };
    r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id) {
        if (PresetInfo* p = of(r).current(); p && id) p->pluginIds.emplace_back(text(id->abi), text(id->id));
    };
    // The id is not stored, but current() is still called so that a call before begin_preset is
    // counted in outOfOrder.
    r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t* r, const char*) { of(r).current(); };
    r.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
        if (PresetInfo* p = of(r).current()) p->flags = flags;
    };
    r.add_creator = [](const clap_preset_discovery_metadata_receiver_t* r, const char* creator) {
        if (PresetInfo* p = of(r).current()) p->creators.push_back(text(creator));
    };
    r.set_description = [](const clap_preset_discovery_metadata_receiver_t* r, const char* description) {
        if (PresetInfo* p = of(r).current()) p->description = text(description);
    };
    r.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t* r, clap_timestamp created,
                          clap_timestamp modified) {
        if (PresetInfo* p = of(r).current()) {
            p->created = created;
            p->modified = modified;
        }
    };
    r.add_feature = [](const clap_preset_discovery_metadata_receiver_t* r, const char* feature) {
        if (PresetInfo* p = of(r).current()) p->features.push_back(text(feature));
    };
    r.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t* r, const char*, const char*) {
        of(r).current();
    };
    return r;
}

PresetProvider& providerOf(const clap_preset_discovery_indexer_t* ix) {
    return *static_cast<PresetProvider*>(ix->indexer_data);
}

// stat follows symbolic links, so a link to a folder counts as one. A path that stat cannot read
// gives false, and crawl then passes it to the provider as a file.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Extensions are declared without their dot, and an empty one matches every file. The comparison
// respects case and wants something before the dot: "txt" accepts "a.txt" but neither "a.TXT" nor
// ".txt".
bool hasExtension(const std::string& file, const std::vector<PresetFiletype>& types) {
    for (const PresetFiletype& t : types) {
        if (t.extension.empty()) return true;
        const std::string ext = "." + t.extension;
        if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

}  // namespace

PresetProvider::PresetProvider(const Library& lib, const char* providerId) {
    if (!lib.entry) return;
    factory =
        static_cast<const clap_preset_discovery_factory_t*>(lib.entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    // Each early return leaves provider null, which is how ok() reports the failure.
    if (!factory || factory->count(factory) == 0) return;
    const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, 0);
    if (!d) return;
    indexer_.clap_version = CLAP_VERSION;
    indexer_.name = "korvel test indexer";
    indexer_.vendor = "quimbelor";
    indexer_.url = "";
    indexer_.version = "1.0";
    // The indexer points back at this object, so the object must not move; the class forbids
    // copying.
    indexer_.indexer_data = this;
    indexer_.declare_filetype = [](const clap_preset_discovery_indexer_t* ix,
                                   const clap_preset_discovery_filetype_t* t) {
        if (!t) return false;
        providerOf(ix).filetypes.push_back({text(t->name), text(t->description), text(t->file_extension)});
        return true;
    };
    indexer_.declare_location = [](const clap_preset_discovery_indexer_t* ix,
                                   const clap_preset_discovery_location_t* l) {
        if (!l) return false;
        providerOf(ix).locations.push_back({l->flags, text(l->name), l->kind, text(l->location)});
        return true;
    };
    indexer_.declare_soundpack = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) {
        return true;
    };
    indexer_.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };
    // The indexer is complete before create sees it, and it is a member so that it lives as long
    // as the provider. The first descriptor only supplies the id when the caller gave none. The
    // callbacks fill filetypes and locations, so these are ready for crawl once init has returned.
    provider = factory->create(factory, &indexer_, providerId ? providerId : d->id);
    if (provider) initialised = provider->init(provider);
}

PresetProvider::~PresetProvider() {
    // Runs even when init returned false, and before the members go, so the indexer still exists.
    // The library must still be loaded, because destroy is its code.
    if (provider) provider->destroy(provider);
}

// Needs a provider that was created and initialised. A null location is passed on as null, while
// the presets record it as empty.
PresetMetadata PresetProvider::metadata(uint32_t kind, const char* location) const {
    Collector c{kind, text(location), {}};
    const clap_preset_discovery_metadata_receiver_t r = receiverFor(c);
    c.result.ok = provider->get_metadata(provider, kind, location, &r);
    // A member of a local is not moved implicitly on return, so without std::move the vectors
    // would be copied.
    return std::move(c.result);
}

std::vector<PresetInfo> PresetProvider::crawl(std::vector<std::string>* errors) const {
    std::vector<PresetInfo> out;
    // Presets are kept whatever ok says, so those reported before a failure are still returned. Of
    // each error only the message is passed on, not its number.
    auto take = [&](uint32_t kind, const char* location) {
        PresetMetadata m = metadata(kind, location);
        for (PresetInfo& p : m.presets) out.push_back(std::move(p));
        if (errors)
            for (auto& e : m.errors) errors->push_back(e.second);
    };
    for (const PresetLocation& l : locations) {
        if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
            take(l.kind, nullptr);
        } else if (!isDirectory(l.location)) {
            take(l.kind, l.location.c_str());
        } else if (DIR* d = opendir(l.location.c_str())) {
            std::vector<std::string> files;
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                // The dot test drops "." and ".." along with hidden files.
                if (name[0] != '.' && hasExtension(name, filetypes)) files.push_back(l.location + "/" + name);
            }
            closedir(d);
            // readdir gives no fixed order; sorting makes the result the same on every run.
            std::sort(files.begin(), files.end());
            for (const std::string& f : files) take(l.kind, f.c_str());
        }
    }
    return out;
}

}  // namespace host
