#include "tools/render/state_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace render {

namespace {

// The plug-in's limit for a state text.
constexpr size_t STATE_LIMIT = 65536;
constexpr long LAST_INDEX = 24;

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool wellFormed(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key.empty() || key.size() > 3 || key.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::strtol(key.c_str(), nullptr, 10) > LAST_INDEX) return false;
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    return !value.empty() && *end == '\0' && std::isfinite(v);
}

}  // namespace

std::string cleanStateText(const std::string& text, const std::string& what, std::string& clean) {
    clean.clear();
    if (text.size() > STATE_LIMIT) return what + " is larger than a state text can be (64 KiB)";
    if (text.find('\0') != std::string::npos) return what + " is not a state text (it holds binary data)";
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (!wellFormed(line))
            return what + " line " + std::to_string(number) + ": expected index=value with index 0 to 24, got '" +
                   line.substr(0, 60) + "'";
        clean += line + "\n";
    }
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
        if (text.size() > limit) break;
    }
    const bool failed = std::ferror(f);
    const int err = errno;
    std::fclose(f);
    if (failed) return "cannot read " + path + ": " + std::strerror(err);
    return {};
}

}  // namespace render
