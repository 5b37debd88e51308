// The CLAP 1.2.2 preset interfaces as this plug-in speaks them (x86-64 Linux, LP64): the
// preset-discovery factory with its provider, indexer and metadata receiver, and the
// preset-load extension of plug-in and host. Written from the measured member offsets and
// checked below like the rest of the layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/clap/clap.h"

extern "C" {

using clap_timestamp = uint64_t;
// Zero is reserved for "not known", so the first second of the Unix epoch cannot be expressed as a
// real date.
inline constexpr clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

// Both ids are asked for through get_factory of the plug-in entry and stand for the one factory
// structure below, so the lookup should compare with either.
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";
// These two are extension ids and go through get_extension instead. The older one puts a dot
// before "draft" where the factory id has a slash, so it cannot be built by the same pattern.
inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// Where a preset lives: in a file (or a folder of them), or inside the plug-in.
enum : uint32_t {
    // File is 0, so a location structure that is merely zeroed claims to be a file with a null
    // path. Set kind explicitly for presets inside the plug-in.
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};
// The bits can be combined: factory content marked as a favourite is 1 | 8 = 9. They serve
// locations, sound packs and single presets alike.
enum : uint32_t {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1u << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1u << 3,
};

// The id is unique just within its abi, so both strings must be compared; for a CLAP plug-in the
// id is the one from its descriptor.
struct clap_universal_plugin_id_t {
    const char* abi;
    const char* id;
};

// The calls depend on order: begin_preset opens a preset, and the calls after it describe that one
// until the next begin_preset. Metadata sent before the first would belong to no preset. The
// provider uses the receiver while its get_metadata runs.
struct clap_preset_discovery_metadata_receiver_t {
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver_t* receiver, int32_t os_error,
                     const char* error_message);
    // The load key tells apart several presets in one location and comes back later in
    // from_location. A false result asks the provider to stop, so it must be checked before
    // further metadata is sent.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver_t* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* soundpack_id);
    void (*set_flags)(const clap_preset_discovery_metadata_receiver_t* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* description);
    // Pass CLAP_TIMESTAMP_UNKNOWN for a time that is missing. Both arguments have the same type,
    // so swapping creation and modification compiles.
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver_t* receiver, clap_timestamp creation_time,
                           clap_timestamp modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver_t* receiver, const char* key,
                           const char* value);
};

struct clap_preset_discovery_filetype_t {
    const char* name;
    const char* description;
    const char* file_extension;  // without the dot
};

// A 4-byte field stands before a pointer twice, so padding follows both flags and kind, and the
// four fields take 32 bytes instead of 24.
struct clap_preset_discovery_location_t {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;  // null for a location inside the plug-in
};

struct clap_preset_discovery_soundpack_t {
    uint32_t flags;
    // This is the text that set_soundpack_id refers to, so the two must be spelled alike for a
    // preset to be linked with its pack.
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
};

// This resembles the plug-in descriptor but stops after vendor. It describes the provider and not
// the plug-in, and its id is what the factory's create receives.
struct clap_preset_discovery_provider_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

// The pattern is that of clap_plugin_t: provider_data leads back to the provider's own object. The
// host calls init first, then get_metadata for the locations, and destroy last.
struct clap_preset_discovery_provider_t {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // Here the provider declares its file types, locations and sound packs through the indexer it
    // was given at creation.
    bool (*init)(const clap_preset_discovery_provider_t* provider);
    void (*destroy)(const clap_preset_discovery_provider_t* provider);
    // Look at location_kind before touching location, which is null for presets inside the
    // plug-in. Results do not come back through the return value but through calls on the
    // receiver.
    bool (*get_metadata)(const clap_preset_discovery_provider_t* provider, uint32_t location_kind, const char* location,
                         const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider_t* provider, const char* extension_id);
};

// The host's side of the exchange. The provider gets this pointer in create and has to keep it,
// since init does not pass it again.
struct clap_preset_discovery_indexer_t {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Unlike host_data in clap_host_t, which directly follows the version, this pointer comes
    // after the four strings, at 48 instead of 16.
    void* indexer_data;
    bool (*declare_filetype)(const clap_preset_discovery_indexer_t* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer_t* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer_t* indexer,
                              const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer_t* indexer, const char* extension_id);
};

// Descriptors are listed by index from 0 to count() - 1, but a provider is created by id, together
// with the indexer it shall report to.
struct clap_preset_discovery_factory_t {
    uint32_t (*count)(const clap_preset_discovery_factory_t* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(const clap_preset_discovery_factory_t* factory,
                                                                         uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(const clap_preset_discovery_factory_t* factory,
                                                      const clap_preset_discovery_indexer_t* indexer,
                                                      const char* provider_id);
};

// The arguments are the ones discovery produced: kind and location from the declared place,
// load_key from begin_preset. The loader must therefore understand the keys the provider hands
// out.
struct clap_plugin_preset_load_t {
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};

// Both functions repeat kind, location and load key so that the host can match the answer to its
// request; pass on the values from from_location unchanged.
struct clap_host_preset_load_t {
    void (*on_error)(const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key,
                     int32_t os_error, const char* msg);
    void (*loaded)(const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key);
};

}  // extern "C"

// Layout checks against the measured 1.2.2 interface.
#define KV_CHECK(T, size_, align_) \
    static_assert(sizeof(T) == (size_) && alignof(T) == (align_), #T " has the wrong size or alignment")
// clap.h undefines its macros at its end, which allows the same names here without a redefinition.
#define KV_AT(T, m, off) static_assert(offsetof(T, m) == (off), #T "." #m " is at the wrong offset")

static_assert(sizeof(clap_timestamp) == 8, "timestamps are 64-bit seconds");

KV_CHECK(clap_universal_plugin_id_t, 16, 8);
KV_AT(clap_universal_plugin_id_t, abi, 0);
KV_AT(clap_universal_plugin_id_t, id, 8);

// One data pointer and ten functions: 11 * 8 = 88. The calls are made through fixed slots, so two
// functions with the same signature, such as add_creator and add_feature, could be swapped
// unnoticed without the offset checks.
KV_CHECK(clap_preset_discovery_metadata_receiver_t, 88, 8);
KV_AT(clap_preset_discovery_metadata_receiver_t, receiver_data, 0);
KV_AT(clap_preset_discovery_metadata_receiver_t, on_error, 8);
KV_AT(clap_preset_discovery_metadata_receiver_t, begin_preset, 16);
KV_AT(clap_preset_discovery_metadata_receiver_t, add_plugin_id, 24);
KV_AT(clap_preset_discovery_metadata_receiver_t, set_soundpack_id, 32);
KV_AT(clap_preset_discovery_metadata_receiver_t, set_flags, 40);
KV_AT(clap_preset_discovery_metadata_receiver_t, add_creator, 48);
KV_AT(clap_preset_discovery_metadata_receiver_t, set_description, 56);
KV_AT(clap_preset_discovery_metadata_receiver_t, set_timestamps, 64);
KV_AT(clap_preset_discovery_metadata_receiver_t, add_feature, 72);
KV_AT(clap_preset_discovery_metadata_receiver_t, add_extra_info, 80);

KV_CHECK(clap_preset_discovery_filetype_t, 24, 8);
KV_AT(clap_preset_discovery_filetype_t, name, 0);
KV_AT(clap_preset_discovery_filetype_t, description, 8);
KV_AT(clap_preset_discovery_filetype_t, file_extension, 16);

KV_CHECK(clap_preset_discovery_location_t, 32, 8);
KV_AT(clap_preset_discovery_location_t, flags, 0);
KV_AT(clap_preset_discovery_location_t, name, 8);
KV_AT(clap_preset_discovery_location_t, kind, 16);
KV_AT(clap_preset_discovery_location_t, location, 24);

// The flags take 8 bytes with padding, six strings take 48 and the timestamp 8, together 64.
KV_CHECK(clap_preset_discovery_soundpack_t, 64, 8);
KV_AT(clap_preset_discovery_soundpack_t, flags, 0);
KV_AT(clap_preset_discovery_soundpack_t, id, 8);
KV_AT(clap_preset_discovery_soundpack_t, name, 16);
KV_AT(clap_preset_discovery_soundpack_t, description, 24);
KV_AT(clap_preset_discovery_soundpack_t, homepage_url, 32);
KV_AT(clap_preset_discovery_soundpack_t, vendor, 40);
KV_AT(clap_preset_discovery_soundpack_t, image_path, 48);
KV_AT(clap_preset_discovery_soundpack_t, release_timestamp, 56);

KV_CHECK(clap_preset_discovery_provider_descriptor_t, 40, 8);
KV_AT(clap_preset_discovery_provider_descriptor_t, clap_version, 0);
KV_AT(clap_preset_discovery_provider_descriptor_t, id, 16);
KV_AT(clap_preset_discovery_provider_descriptor_t, name, 24);
KV_AT(clap_preset_discovery_provider_descriptor_t, vendor, 32);

KV_CHECK(clap_preset_discovery_provider_t, 48, 8);
KV_AT(clap_preset_discovery_provider_t, desc, 0);
KV_AT(clap_preset_discovery_provider_t, provider_data, 8);
KV_AT(clap_preset_discovery_provider_t, init, 16);
KV_AT(clap_preset_discovery_provider_t, destroy, 24);
KV_AT(clap_preset_discovery_provider_t, get_metadata, 32);
KV_AT(clap_preset_discovery_provider_t, get_extension, 40);

// The version with padding takes 16, four strings and the data pointer 40, and four functions 32,
// together 88. This happens to equal the size of clap_host_t, so the size alone would not tell the
// two layouts apart.
KV_CHECK(clap_preset_discovery_indexer_t, 88, 8);
KV_AT(clap_preset_discovery_indexer_t, clap_version, 0);
KV_AT(clap_preset_discovery_indexer_t, name, 16);
KV_AT(clap_preset_discovery_indexer_t, vendor, 24);
KV_AT(clap_preset_discovery_indexer_t, url, 32);
KV_AT(clap_preset_discovery_indexer_t, version, 40);
KV_AT(clap_preset_discovery_indexer_t, indexer_data, 48);
KV_AT(clap_preset_discovery_indexer_t, declare_filetype, 56);
KV_AT(clap_preset_discovery_indexer_t, declare_location, 64);
KV_AT(clap_preset_discovery_indexer_t, declare_soundpack, 72);
KV_AT(clap_preset_discovery_indexer_t, get_extension, 80);

KV_CHECK(clap_preset_discovery_factory_t, 24, 8);
KV_AT(clap_preset_discovery_factory_t, count, 0);
KV_AT(clap_preset_discovery_factory_t, get_descriptor, 8);
KV_AT(clap_preset_discovery_factory_t, create, 16);

KV_CHECK(clap_plugin_preset_load_t, 8, 8);
KV_AT(clap_plugin_preset_load_t, from_location, 0);

KV_CHECK(clap_host_preset_load_t, 16, 8);
KV_AT(clap_host_preset_load_t, on_error, 0);
KV_AT(clap_host_preset_load_t, loaded, 8);

#undef KV_CHECK
#undef KV_AT
