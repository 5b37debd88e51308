// Saved state: the 25 parameter values as "index=value" lines.
#pragma once

#include <string>

#include "plugin/plugin.h"

inline constexpr size_t STATE_MAX_BYTES = 65536;

// The text st_save writes: 25 lines "%d=%.17g\n" in index order, as in the C locale.
std::string stateText(const ParamStore& params);

// Loads a text into the store (unseen keys get their defaults), raises dirty and, when a
// stored value changed, asks the host to rescan the values.
void loadStateText(Plugin& pl, const std::string& text);

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream);
bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream);
