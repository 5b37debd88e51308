#include "instance/state_lines.h"

#include <cmath>

#include "instance/ctext.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Strict: the index in one or two digits, the value a finite number and nothing more.
bool readStrict(std::string_view line, uint32_t& index, double& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = trimBlanks(line.substr(0, eq));
    if (key.empty() || key.size() > 2) return false;
    index = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + static_cast<uint32_t>(c - '0');
    }
    // A copy ends the number with a zero, so the C conversion cannot run past the line.
    const std::string number(trimBlanks(line.substr(eq + 1)));
    const char* end = nullptr;
    value = ctext::toDouble(number.c_str(), &end);
    return index < PARAM_COUNT && !number.empty() && *end == '\0' && std::isfinite(value);
}

// Lenient: whatever numbers the two sides begin with.
bool readLenient(std::string_view line, uint32_t& index, double& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    // The index as 32 bits, as states have always been read.
    index = static_cast<uint32_t>(ctext::toLong(std::string(line.substr(0, eq)).c_str()));
    value = ctext::toDouble(std::string(line.substr(eq + 1)).c_str());
    return index < PARAM_COUNT && std::isfinite(value);
}

}  // namespace

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool readStateLines(std::string_view text, StateReading reading, StateLines& out, std::string& error) {
    out = StateLines{};
    const bool strict = reading == StateReading::Strict;
    return forEachLine(text, [&](int number, std::string_view line) {
        if (line.empty() || line[0] == '#') return true;
        uint32_t index = 0;
        double value = 0;
        if (!(strict ? readStrict(line, index, value) : readLenient(line, index, value))) {
            if (!strict) return true;
            error = "line " + std::to_string(number) + ": expected index=value with an index from 0 to " +
                    std::to_string(PARAM_COUNT - 1);
            return false;
        }
        out.value[index] = value;
        out.seen[index] = true;
        out.lines.append(line);
        out.lines += '\n';
        return true;
    });
}
