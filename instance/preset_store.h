// Where presets live: built into the plug-in (found by load key) or in .kvpreset files
// (found by path): the factory set in a read-only folder shipped beside the .clap, the user's
// own in a folder of their data home. Main thread only: files are read here, whole and
// bounded in size, and never written.
#pragma once

#include <cstdint>
#include <string>

#include "instance/preset_text.h"

inline constexpr char PRESET_FILE_EXTENSION[] = "kvpreset";  // without the dot, as CLAP declares it

// $XDG_DATA_HOME/korvel-vantrell/presets, with ~/.local/share standing in when XDG_DATA_HOME is
// unset, empty or not absolute (the XDG rule); empty when not even HOME gives a folder.
std::string userPresetFolder();

// The folder of factory presets the build puts beside the .clap (KORVEL_PRESET_FOLDER), found
// from the loaded plug-in's own file with its links resolved; empty when there is none, as
// beside a bare .clap copied somewhere.
std::string factoryPresetFolder();

bool isFolder(const std::string& path);

// Whether `file` lies directly in `folder` (the same folder, whatever path leads to it).
bool isIn(const std::string& file, const std::string& folder);

// Why a preset could not be had: the system's error number (0 when the file was read but is
// not a preset) and a message for the user that names the file and the reason, never what
// the file holds.
struct PresetError {
    int32_t osError = 0;
    std::string message;
};

// The message as a host is shown it: clean UTF-8 of at most 2 KiB.
std::string messageForHost(const PresetError& error);

// The built-in preset with this load key; false with a message for an unknown key.
bool readBuiltinPreset(const char* key, PresetText& preset, PresetError& error);

// A preset file: a regular file of at most PRESET_MAX_BYTES that parses. A file with no name
// header is named after itself. `modified` gets its modification time (seconds since 1970).
bool readPresetFile(const char* path, PresetText& preset, PresetError& error, uint64_t* modified = nullptr);
