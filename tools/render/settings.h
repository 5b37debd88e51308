// The instance's settings from the command line: a starting point (preset, state file or
// the demo's settings) and then every --set in order.
#pragma once

#include <string>
#include <vector>

#include "tools/host/host.h"
#include "tools/render/options.h"

namespace render {

// Empty on success; `notes` collects remarks for the user (clamped values).
std::string applySettings(const host::Library& lib, host::Host& host, host::Instance& inst, const Options& o,
                          std::vector<std::string>& notes);

}  // namespace render
