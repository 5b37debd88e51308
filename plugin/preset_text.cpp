/*
 * Turns preset text into a PresetText and back. Parsing goes line by line: comment lines may carry
 * a header, and the other lines that are not blank must be index=value, which is checked here but
 * kept as text for the state loader. Writing puts the headers first and the value lines after them
 * unchanged.
 */
#include "plugin/preset_text.h"

#include <cmath>

#include "plugin/ctext.h"
#include "plugin/params.h"

namespace {

// The carriage return counts as blank, so files with Windows line ends parse the same; the newline
// is absent because it separates the lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// "name: value" after the '#': the header's value, when the comment is that header.
bool header(std::string_view comment, std::string_view key, std::string& value) {
    if (comment.substr(0, key.size()) != key || comment.size() <= key.size() || comment[key.size()] != ':')
        return false;
    value = std::string(trim(comment.substr(key.size() + 1)));
    return true;
}

bool valueLine(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = trim(line.substr(0, eq));
    // Two digits at most, which also keeps index from overflowing. In "12=0.5" it goes 1, then 1 *
    // 10 + 2 = 12; "05" is read as 5, and "+5" fails on its sign.
    if (key.empty() || key.size() > 2) return false;
    uint32_t index = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + static_cast<uint32_t>(c - '0');
    }
    if (index >= PARAM_COUNT) return false;
    const std::string value(trim(line.substr(eq + 1)));
    const char* end = nullptr;
    const double v = ctext::toDouble(value.c_str(), &end);
    // The number must use up the whole value, so "0.5x" is refused, as are an empty value,
    // infinities and NaN. The range is not judged here.
    return !value.empty() && *end == '\0' && std::isfinite(v);
}

}  // namespace

bool parsePresetText(std::string_view text, PresetText& out, std::string& error) {
    // Starts empty, but a refused text can leave headers and earlier lines in out: use it only
    // after true.
    out = PresetText{};
    if (text.size() > PRESET_MAX_BYTES) {
        error = "larger than a preset can be (64 KiB)";
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "not a preset: it holds binary data";
        return false;
    }
    // A byte-order mark, as some editors write at the start of a UTF-8 file.
    size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '#') {
            const std::string_view comment = trim(line.substr(1));
            // The first match ends the chain. A repeated header overwrites the earlier value, so
            // the last one wins.
            header(comment, "name", out.name) || header(comment, "description", out.description) ||
                header(comment, "creator", out.creator);
            continue;
        }
        if (!valueLine(line)) {
            // Which line, not what it holds: the file may be a link to anything at all.
            error = "line " + std::to_string(number) + ": expected index=value with an index from 0 to 24";
            return false;
        }
        out.values.append(line);
        out.values += '\n';
    }
    if (out.values.empty()) {
        error = "not a preset: it sets no value";
        return false;
    }
    return true;
}

std::string presetFileText(const PresetText& preset) {
    std::string text;
    const auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        text += std::string("# ") + key + ": ";
        // A header stays on its line, whatever the value holds.
        for (char c : value) text += c == '\n' || c == '\r' ? ' ' : c;
        text += '\n';
    };
    add("name", preset.name);
    add("description", preset.description);
    add("creator", preset.creator);
    return text + preset.values;
}
