// The CLAP state extension over the instance's state text (instance/state_text.h).
#pragma once

#include <string>

#include "instance/state_text.h"
#include "plugin/plugin.h"

// Loads a text into the store (applyStateText) and, when a stored value changed, asks the
// host to rescan the values.
void loadStateText(Plugin& pl, const std::string& text);

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream);
// False, with every value as it was, for a text longer than STATE_MAX_BYTES or one that
// isStateText refuses; anything else loads leniently (see loadStateText).
bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream);
