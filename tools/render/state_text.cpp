/*
 * Reads small text files and checks state texts before they are loaded into a plug-in. Both
 * functions clear their result first and return an empty string on success.
 */
#include "tools/render/state_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "plugin/state.h"
#include "instance/state_lines.h"

namespace render {

std::string cleanStateText(const std::string& text, const std::string& what, std::string& clean) {
    clean.clear();
    if (text.size() > STATE_MAX_BYTES) return what + " is larger than a state text can be (64 KiB)";
    if (text.find('\0') != std::string::npos) return what + " is not a state text (it holds binary data)";
    StateLines read;
    std::string error;
    if (!readStateLines(text, StateReading::Strict, read, error)) return what + " " + error;
    clean = std::move(read.lines);
    return {};
}

std::string readSmallFile(const std::string& path, std::string& text, size_t limit) {
    text.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot read " + path + ": " + std::strerror(errno);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // Reading stops once the limit is passed, without an error: `text` is then longer than
        // `limit`, and judging its size is left to the caller.
        if (text.size() > limit) break;
    }
    const bool failed = std::ferror(f);
    // Saved before fclose, which may overwrite errno.
    const int err = errno;
    std::fclose(f);
    if (failed) return "cannot read " + path + ": " + std::strerror(err);
    return {};
}

}  // namespace render
