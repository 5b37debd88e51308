#include "instance/preset_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "instance/builtin_presets.h"
#include "instance/clean_text.h"

namespace {

constexpr size_t MESSAGE_MAX_BYTES = 2048;
// Of a path in a message, its end: the file's name is there, and the reason after it must fit.
constexpr size_t SHOWN_PATH_MAX_BYTES = 1024;

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string fileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ext = std::string(".") + PRESET_FILE_EXTENSION;
    if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    return base;
}

std::string shown(const char* path) {
    const size_t n = std::strlen(path);
    return n <= SHOWN_PATH_MAX_BYTES ? std::string(path, n) : ELLIPSIS + std::string(path + n - SHOWN_PATH_MAX_BYTES);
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
    if (fd < 0) return fail(error, errno, "cannot read " + shown(path) + ": " + std::strerror(errno));
    struct stat st;
    bool ok = true;
    if (fstat(fd, &st) != 0) {
        ok = fail(error, errno, "cannot read " + shown(path) + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = fail(error, err, shown(path) + " is not a preset file: " + std::strerror(err));
    } else if (static_cast<uint64_t>(st.st_size) > PRESET_MAX_BYTES) {
        ok = fail(error, EFBIG, shown(path) + " is larger than a preset can be (64 KiB)");
    } else {
        if (modified) *modified = st.st_mtime > 0 ? static_cast<uint64_t>(st.st_mtime) : 0;
        char buf[4096];
        text.clear();
        while (ok) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = fail(error, errno, "cannot read " + shown(path) + ": " + std::strerror(errno));
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > PRESET_MAX_BYTES)
                ok = fail(error, EFBIG, shown(path) + " is larger than a preset can be (64 KiB)");
        }
    }
    close(fd);
    return ok;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME's default.
std::string xdgFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    std::string base;
    if (absolute(value)) {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!absolute(home)) return {};
        base = std::string(home) + underHome;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// The folder of the file this code was loaded from, links resolved: a .clap linked into
// ~/.clap from a build folder finds the presets the build put beside it. Empty when unknown.
std::string moduleFolder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) == 0 || !info.dli_fname) return {};
    char* real = realpath(info.dli_fname, nullptr);
    if (!real) return {};
    std::string path = real;
    std::free(real);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string userPresetFolder() {
    const std::string base = xdgFolder("XDG_DATA_HOME", "/.local/share");
    return base.empty() ? base : base + "/korvel-vantrell/presets";
}

std::string factoryPresetFolder() {
    // The module does not move while it is loaded; the folder beside it may come and go.
    static const std::string module = moduleFolder();
    if (module.empty()) return {};
    const std::string folder = (module == "/" ? "" : module) + "/" KORVEL_PRESET_FOLDER;
    return isFolder(folder) ? folder : std::string();
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isIn(const std::string& file, const std::string& folder) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || folder.empty()) return false;
    struct stat a, b;
    return stat(file.substr(0, slash + 1).c_str(), &a) == 0 && stat(folder.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string messageForHost(const PresetError& error) { return cleanText(error.message, MESSAGE_MAX_BYTES); }

bool readBuiltinPreset(const char* key, PresetText& preset, PresetError& error) {
    const BuiltinPreset* builtin = findBuiltinPreset(key);
    if (!builtin) return fail(error, 0, "no built-in preset '" + shown(key ? key : "") + "'");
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
    if (!parsePresetText(text, preset, message)) return fail(error, 0, shown(path) + ": " + message);
    if (preset.name.empty()) preset.name = fileStem(path);
    return true;
}
