// Where the tool finds the plug-in: next to the program first (an installed copy), then in
// the tree it was built from.
#pragma once

#include <string>

namespace render {

std::string programDir();
std::string pluginPath(const std::string& given);

}  // namespace render
