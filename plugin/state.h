// Saved state: the 25 parameter values as "index=value" lines.
#pragma once

#include <string>

#include "plugin/plugin.h"

inline constexpr size_t STATE_MAX_BYTES = 65536;

// The text st_save writes: 25 lines "%d=%.17g\n" in index order, as in the C locale.
std::string stateText(const ParamStore& params);

// Whether `text` can be a saved state: printable ASCII, line ends and tabs. A NUL, a byte of
// 0x80 or above or another control character is in no state st_save writes or a person
// edits, so a stream holding one is something else (random bytes would otherwise load as a
// few values parsed out of the noise and defaults for the rest).
bool isStateText(const std::string& text);

// Loads a text into the store (unseen keys get their defaults), raises dirty and, when a
// stored value changed, asks the host to rescan the values.
void loadStateText(Plugin& pl, const std::string& text);

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream);
// False, with every value as it was, for a text longer than STATE_MAX_BYTES or one that
// isStateText refuses; anything else loads leniently (see loadStateText).
bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream);
