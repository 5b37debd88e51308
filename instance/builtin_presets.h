// The factory presets, compiled in from presets/*.kvpreset at build time: the plug-in
// carries them, so hosts and korvel-render see the same set wherever the .clap is.
#pragma once

#include <cstddef>
#include <string_view>

struct BuiltinPreset {
    const char* key;        // the file name without ".kvpreset": the preset's load key
    std::string_view text;  // the file, byte for byte
};

// Defined in the source generated from presets/, in file-name order.
extern const BuiltinPreset BUILTIN_PRESETS[];
extern const size_t BUILTIN_PRESET_COUNT;

// The built-in preset with this load key, or null.
const BuiltinPreset* findBuiltinPreset(const char* key);
