// The presets korvel-render offers: those the plug-in's preset provider lists (its built-in
// ones and the user's folder), loaded through its preset-load extension as a host's preset
// browser loads them, and new ones saved into the user's folder.
#pragma once

#include <string>
#include <vector>

#include "tools/host/host.h"
#include "tools/render/out_file.h"

namespace render {

struct Preset {
    std::string key;  // what --preset matches: a built-in's load key, a user file's name without .kvpreset
    bool builtin = false;
    std::string name, description;
    std::string location;  // the file of a user preset
};

// Built-in ones first, then the user's, each in name order; `errors` collects the user files
// that did not parse.
std::vector<Preset> listPresets(const host::Library& lib, std::vector<std::string>& errors);

// NAME is a path to a .kvpreset file when it holds a '/', otherwise a case-insensitive key
// or a prefix of exactly one key. Empty on success, otherwise a message.
std::string findPreset(const std::vector<Preset>& presets, const std::string& name, Preset& found);

// Empty on success, otherwise the plug-in's reason.
std::string loadPreset(host::Host& host, const host::Instance& inst, const Preset& preset);

// Empty when NAME can name a saved preset: not empty, no '/', not starting with '.' (hidden
// files are no presets to a host), UTF-8 without control characters, not starting with '-',
// no blank at either end, at most PRESET_NAME_MAX_BYTES. Otherwise a message for the first
// rule it breaks.
std::string checkPresetName(const std::string& name);

// Opens the file --save-preset NAME writes, in the user's preset folder (made when missing).
// Refuses a built-in preset's name and a preset that exists already: nothing is overwritten.
// Commit it with replace = false.
std::string openUserPreset(const host::Library& lib, const std::string& name, OutFile& out);

// The preset file's text for the instance's current settings.
std::string presetFile(const std::string& name, const std::string& stateText);

}  // namespace render
