// State texts (index=value lines) as read from --state files.
#pragma once

#include <string>
#include <vector>

namespace render {

// Checks a state text line by line and returns it without its comment (#) and blank
// lines in `clean`. Empty on success, otherwise a message naming `what` and the line.
std::string cleanStateText(const std::string& text, const std::string& what, std::string& clean);

// Reads a whole small file; empty on success.
std::string readSmallFile(const std::string& path, std::string& text, size_t limit = 1 << 20);

}  // namespace render
