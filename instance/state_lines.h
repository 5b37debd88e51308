// The index=value lines that a saved state, a preset file and a state file for korvel-render
// hold: one reader for all three, with a lenient reading for the host's saved states and a
// strict one for files a person picks.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "instance/params.h"

enum class StateReading {
    // A host's saved state: any subset of the values in any order; a line that is not
    // index=value with a known index and a finite number is passed over, and index and value
    // are read as far as they are numbers, so every state saved so far loads as it always did.
    Lenient,
    // A file a person picked, where a typo should show rather than turn into a default: every
    // line is blank, a comment or index=value (index 0 to 24 in digits, a finite number and
    // nothing after it); any other line is an error.
    Strict,
};

struct StateLines {
    std::array<double, PARAM_COUNT> value{};
    std::array<bool, PARAM_COUNT> seen{};  // a later line for the same index wins
    std::string lines;                     // the index=value lines read, trimmed, each ending in '\n'
};

// Reads `text` (a leading UTF-8 byte-order mark passed over; lines starting with '#' are
// comments). The strict reading stops at the first bad line with `error` naming its number,
// never its content: the file may be a link to anything at all.
bool readStateLines(std::string_view text, StateReading reading, StateLines& out, std::string& error);

std::string_view trimBlanks(std::string_view s);

// Calls f(number, line) for every line of `text`, numbered from 1, blanks trimmed and a
// leading byte-order mark passed over, until f returns false; false then.
template <class F>
bool forEachLine(std::string_view text, F&& f) {
    size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (!f(number, line)) return false;
    }
    return true;
}
