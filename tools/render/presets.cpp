/*
 * Lists, finds, loads and saves presets. listPresets() makes the records from the plug-in's
 * provider, findPreset() chooses one by key or path, and loadPreset() hands it to the plug-in's
 * preset-load extension. Saving starts with checkPresetName(), then openUserPreset() reserves a
 * temporary file and presetFile() makes the text to write into it. Keys are compared without
 * regard to case both when finding a preset and when refusing a built-in's name.
 */
#include "tools/render/presets.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "instance/clean_text.h"
#include "instance/preset_store.h"
#include "instance/preset_text.h"
#include "tools/host/preset_index.h"

namespace render {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string fileKey(const std::string& path) {
    // Without a '/', rfind gives npos, and adding 1 wraps to 0, so the whole path is the base
    // name.
    std::string base = path.substr(path.rfind('/') + 1);
    const std::string ext = std::string(".") + PRESET_FILE_EXTENSION;
    // The strict comparison leaves a file alone whose whole name is the extension, as its key
    // would be empty.
    if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    return base;
}

}  // namespace

std::vector<Preset> listPresets(const host::Library& lib, std::vector<std::string>& errors) {
    std::vector<Preset> out;
    host::PresetProvider provider(lib);
    if (!provider.ok()) {
        errors.push_back("the plug-in offers no presets");
        return out;
    }
    for (const host::PresetInfo& info : provider.crawl(&errors)) {
        // Built-in ones come as the files shipped beside the plug-in, or from inside it; either
        // way they load by their key, straight from the plug-in.
        const bool builtin = (info.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) != 0;
        const bool inside = info.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
        // A built-in's location stays empty even when it came from a file, since loadPreset() goes
        // by its key.
        out.push_back({inside ? info.loadKey : fileKey(info.location), builtin, info.name, info.description,
                       builtin ? std::string() : info.location});
    }
    // Keys compare by byte, so capitals sort before small letters. Equal keys keep the provider's
    // order.
    std::stable_sort(out.begin(), out.end(), [](const Preset& a, const Preset& b) {
        return a.builtin != b.builtin ? a.builtin : a.key < b.key;
    });
    return out;
}

std::string findPreset(const std::vector<Preset>& presets, const std::string& name, Preset& found) {
    if (name.find('/') != std::string::npos) {
        // A path is taken as it stands, without looking for the file; a wrong one shows up in
        // loadPreset().
        found = {fileKey(name), false, "", "", name};
        return {};
    }
    const std::string key = lower(name);
    std::vector<const Preset*> exact, prefix;
    for (const Preset& p : presets) {
        if (lower(p.key) == key) exact.push_back(&p);
        // An empty prefix would match every preset, so an empty name matches by prefix not at all.
        if (!key.empty() && lower(p.key).compare(0, key.size(), key) == 0) prefix.push_back(&p);
    }
    // Prefixes count only without an exact match: "hall" finds "Hall" beside "Hall Large", while
    // "ha" is ambiguous. Two exact matches are ambiguous too, as when a built-in and a user preset
    // share a key.
    const std::vector<const Preset*>& matches = exact.empty() ? prefix : exact;
    if (matches.size() == 1) {
        found = *matches[0];
        return {};
    }
    if (presets.empty()) return "no presets found";
    std::string names;
    for (const Preset& p : presets) names += (names.empty() ? "" : ", ") + p.key;
    if (matches.empty()) return "unknown preset '" + name + "' (presets: " + names + ")";
    std::string which;
    for (const Preset* p : matches)
        which += (which.empty() ? "" : ", ") + p->key + (p->builtin ? " (built-in)" : " (" + p->location + ")");
    return "ambiguous preset '" + name + "' matches " + which + "; a path to the file picks one";
}

std::string loadPreset(host::Host& host, const host::Instance& inst, const Preset& preset) {
    const auto* load = inst.ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    if (!load) return "the plug-in cannot load presets";
    // Remembers how many errors there were, so a message left by an earlier load is not given as
    // the reason for this one.
    const size_t errors = host.presetErrors.size();
    const bool ok =
        preset.builtin
            ? load->from_location(inst.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.key.c_str())
            : load->from_location(inst.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, preset.location.c_str(), nullptr);
    if (ok) return {};
    const std::string why = host.presetErrors.size() > errors ? host.presetErrors.back().message : "no reason given";
    return "the plug-in does not load preset " + preset.key + ": " + why;
}

std::string checkPresetName(const std::string& name) {
    const std::string wants = "--save-preset wants a name ";
    // The empty test comes first because the later checks read the first and last character. The
    // name is cleaned for this message since its bytes have not been checked yet.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
        return wants + "without '/' that does not start with '.', got '" + cleanText(name, 256) + "'";
    if (!isUtf8(name)) return wants + "in UTF-8";
    if (hasControlCharacter(name)) return wants + "without control characters";
    // Other programs would take the file for an option; a blank at either end is invisible in
    // a list and makes two presets that look the same.
    if (name[0] == '-') return wants + "that does not start with '-'";
    if (name.front() == ' ') return wants + "that does not start with a blank";
    if (name.back() == ' ') return wants + "that does not end with a blank";
    // The limit counts bytes, not characters: an accented letter can take two in UTF-8.
    if (name.size() > PRESET_NAME_MAX_BYTES)
        return wants + "of at most " + std::to_string(PRESET_NAME_MAX_BYTES) + " bytes, as much as a host shows, got " +
               std::to_string(name.size());
    return {};
}

// The name goes into the path unchanged, so checkPresetName() must have accepted it first. Preset
// files that cannot be read do not stop a save; their errors are dropped.
std::string openUserPreset(const host::Library& lib, const std::string& name, OutFile& out) {
    std::vector<std::string> unreadable;
    for (const Preset& p : listPresets(lib, unreadable))
        if (p.builtin && lower(p.key) == lower(name))
            return "'" + name + "' is the name of a built-in preset: choose another";
    const std::string folder = userPresetFolder();
    if (folder.empty()) return "there is no folder for user presets: neither XDG_DATA_HOME nor HOME is set";
    const std::string path = folder + "/" + name + "." + PRESET_FILE_EXTENSION;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot make the user preset folder " + folder + ": " + ec.message();
    // The link itself is examined, not its target, so a dangling symbolic link also counts as an
    // existing preset. This check gives an early, clear message; a file that appears afterwards is
    // caught by commit(false), whose link() fails on an existing name.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::none && ec == std::errc::filename_too_long)
        return "the name '" + name + "' is longer than the file system of " + folder + " allows";
    // The type none means the lookup itself failed, which says nothing about whether the file
    // exists, so it must not pass as not_found.
    if (type == std::filesystem::file_type::none) return "cannot look for " + path + ": " + ec.message();
    if (type != std::filesystem::file_type::not_found)
        return "a preset named '" + name + "' exists already (" + path + "): remove it or choose another name";
    return out.open(path);
}

// Sets the name and the values; the other fields of PresetText keep their defaults.
std::string presetFile(const std::string& name, const std::string& stateText) {
    PresetText p;
    p.name = name;
    p.values = stateText;
    return presetFileText(p);
}

}  // namespace render
