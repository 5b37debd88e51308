// State texts (index=value lines) as read from --state files and factory presets.
#pragma once

#include <string>
#include <vector>

namespace render {

// Checks a state text line by line and returns it without its comment (#) and blank
// lines in `clean`. Empty on success, otherwise a message naming `what` and the line.
std::string cleanStateText(const std::string& text, const std::string& what, std::string& clean);

// Reads a whole small file; empty on success.
std::string readSmallFile(const std::string& path, std::string& text, size_t limit = 1 << 20);

struct Preset {
    std::string name;         // the file name without ".kvpreset"
    std::string description;  // its description header
    std::string path;
};

std::vector<Preset> listPresets(const std::string& dir);

// A case-insensitive unique prefix of a preset's name; empty on success.
std::string findPreset(const std::vector<Preset>& presets, const std::string& name, const Preset*& found);

}  // namespace render
