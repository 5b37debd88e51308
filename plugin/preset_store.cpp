#include "plugin/preset_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plugin/builtin_presets.h"

namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string fileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ext = std::string(".") + PRESET_FILE_EXTENSION;
    if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    return base;
}

bool fail(PresetError& error, int32_t osError, std::string message) {
    error.osError = osError;
    error.message = std::move(message);
    return false;
}

// The file whole, or false. Opened without blocking, so a named pipe cannot hang the host's
// main thread, and read no further than one byte past the limit, whatever the file claims.
bool readBounded(const char* path, std::string& text, PresetError& error, uint64_t* modified) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(error, errno, std::string("cannot read ") + path + ": " + std::strerror(errno));
    struct stat st;
    bool ok = true;
    if (fstat(fd, &st) != 0) {
        ok = fail(error, errno, std::string("cannot read ") + path + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = fail(error, err, std::string(path) + " is not a preset file: " + std::strerror(err));
    } else if (static_cast<uint64_t>(st.st_size) > PRESET_MAX_BYTES) {
        ok = fail(error, EFBIG, std::string(path) + " is larger than a preset can be (64 KiB)");
    } else {
        if (modified) *modified = st.st_mtime > 0 ? static_cast<uint64_t>(st.st_mtime) : 0;
        char buf[4096];
        text.clear();
        while (ok) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = fail(error, errno, std::string("cannot read ") + path + ": " + std::strerror(errno));
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > PRESET_MAX_BYTES)
                ok = fail(error, EFBIG, std::string(path) + " is larger than a preset can be (64 KiB)");
        }
    }
    close(fd);
    return ok;
}

}  // namespace

std::string userPresetFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (absolute(data)) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!absolute(home)) return {};
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/korvel-vantrell/presets";
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readBuiltinPreset(const char* key, PresetText& preset, PresetError& error) {
    const BuiltinPreset* builtin = findBuiltinPreset(key);
    if (!builtin) return fail(error, 0, std::string("no built-in preset '") + (key ? key : "") + "'");
    std::string message;
    if (!parsePresetText(builtin->text, preset, message))
        return fail(error, 0, std::string("built-in preset ") + builtin->key + ": " + message);
    if (preset.name.empty()) preset.name = builtin->key;
    return true;
}

bool readPresetFile(const char* path, PresetText& preset, PresetError& error, uint64_t* modified) {
    if (!path || !*path) return fail(error, ENOENT, "no preset file given");
    std::string text;
    if (!readBounded(path, text, error, modified)) return false;
    std::string message;
    if (!parsePresetText(text, preset, message)) return fail(error, 0, std::string(path) + ": " + message);
    if (preset.name.empty()) preset.name = fileStem(path);
    return true;
}
