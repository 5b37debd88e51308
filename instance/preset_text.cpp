/*
 * Turns preset text into a PresetText and back. Parsing checks size and NUL bytes first, lets the
 * strict state reader judge the lines and collect the values, then walks the text a second time
 * for the headers, which that reader skips as comments. Writing puts the headers in front of the
 * values.
 */
#include "instance/preset_text.h"

#include <utility>

#include "instance/state_lines.h"

namespace {

// "name: value" after the '#': the header's value, when the comment is that header.
bool header(std::string_view comment, std::string_view key, std::string& value) {
    // The length test comes before the index, so a bare "# name" is refused without reading past
    // its end; "names: x" fails at the 's'.
    if (comment.substr(0, key.size()) != key || comment.size() <= key.size() || comment[key.size()] != ':')
        return false;
    value = std::string(trimBlanks(comment.substr(key.size() + 1)));
    return true;
}

}  // namespace

bool parsePresetText(std::string_view text, PresetText& out, std::string& error) {
    out = PresetText{};
    if (text.size() > PRESET_MAX_BYTES) {
        error = "larger than a preset can be (64 KiB)";
        return false;
    }
    // The strict reader converts numbers through a C string, so "3=1" followed by a NUL and more
    // bytes would otherwise pass as 3=1.
    if (text.find('\0') != std::string_view::npos) {
        error = "not a preset: it holds binary data";
        return false;
    }
    StateLines read;
    if (!readStateLines(text, StateReading::Strict, read, error)) return false;
    out.values = std::move(read.lines);
    forEachLine(text, [&](int, std::string_view line) {
        if (!line.empty() && line[0] == '#') {
            const std::string_view comment = trimBlanks(line.substr(1));
            // A repeated header overwrites the earlier one, so the last wins.
            header(comment, "name", out.name) || header(comment, "description", out.description) ||
                header(comment, "creator", out.creator);
        }
        return true;
    });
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
