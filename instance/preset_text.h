// A preset's text: the saved state's index=value lines under a few header comments,
//   # name: Slapback
//   # description: One short echo from head 1, no repeats
//   # creator: quimbelor
// Comment lines carry no '=' the state loader could mistake for a value, and a state text
// without headers is a preset too.
#pragma once

#include <string>
#include <string_view>

#include "instance/state_text.h"

struct PresetText {
    std::string name;  // empty when the text names none
    std::string description;
    std::string creator;
    std::string values;  // the index=value lines alone, as the state loader reads them
};

inline constexpr size_t PRESET_MAX_BYTES = STATE_MAX_BYTES;

// The most of each header a host is shown, in bytes of UTF-8: a browser's line, a paragraph.
inline constexpr size_t PRESET_NAME_MAX_BYTES = 128;
inline constexpr size_t PRESET_CREATOR_MAX_BYTES = 128;
inline constexpr size_t PRESET_DESCRIPTION_MAX_BYTES = 1024;

// Stricter than a state load, because a preset file is picked by a person and a typo
// should show rather than turn into a default: false with a message for a text that is
// binary, longer than PRESET_MAX_BYTES, has a line that is neither blank, a comment nor
// index=value (index 0 to 24, a finite number and nothing after it), or no value at all.
// A leading UTF-8 byte-order mark is passed over. Headers are taken as they are: what a host
// is shown of them is cleaned on the way out.
bool parsePresetText(std::string_view text, PresetText& out, std::string& error);

// The file text of a preset: its headers (those not empty), then `values`.
std::string presetFileText(const PresetText& preset);
