/*
 * Finds the preset folders and moves preset text between the disk, the built-in table and
 * PresetText. Both readers end in parsePresetText and fall back to the key or the file name when
 * the text gives no name; on failure they return false with a PresetError filled in. A folder path
 * is empty when the environment gives no absolute base, and writeFactoryPresets refuses such a
 * path. That function brings its folder in line with the built-in table.
 */
#include "plugin/preset_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "plugin/builtin_presets.h"

namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

// Takes the extension off only when something is left before it: "/p/Warm.kvpreset" gives "Warm",
// while a file called just ".kvpreset" keeps its whole name.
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
            // The size from fstat is out of date if the file grows while it is read, so the limit
            // is checked again on the bytes received.
            if (text.size() > PRESET_MAX_BYTES)
                ok = fail(error, EFBIG, std::string(path) + " is larger than a preset can be (64 KiB)");
        }
    }
    close(fd);
    return ok;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME's default.
std::string xdgFolder(const char* variable, const char* underHome) {
    // A relative value is passed over as if unset. With the variable at "/data//" the result is
    // "/data"; with it unset and HOME at "/home/u" it is "/home/u" plus underHome. Without an
    // absolute HOME it is empty.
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

// Whole, under a temporary name first, so a host scanning at the same time never reads half.
bool writeWhole(const std::string& path, std::string_view text) {
    const size_t slash = path.rfind('/');
    // The temporary file sits in the same folder because rename works only within one file system.
    // "/c/a.kvpreset" becomes "/c/.a.kvpreset." plus six random characters, a name that no longer
    // ends in the extension and so is passed over by a search for it.
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The order matters: the mode is set and close has reported any late write error before rename
    // makes the file visible under its real name. mkstemp creates it for its owner alone; 0444
    // lets everyone read it and clears the write bits.
    const bool ok =
        done == text.size() && fchmod(fd, 0444) == 0 && close(fd) == 0 && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string userPresetFolder() {
    const std::string base = xdgFolder("XDG_DATA_HOME", "/.local/share");
    return base.empty() ? base : base + "/korvel-vantrell/presets";
}

std::string factoryPresetFolder() {
    const std::string base = xdgFolder("XDG_CACHE_HOME", "/.cache");
    return base.empty() ? base : base + "/korvel-vantrell/factory-presets";
}

bool writeFactoryPresets(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !isFolder(folder)) return false;
    const std::string ext = std::string(".") + PRESET_FILE_EXTENSION;
    // Paths are gathered first and unlinked after the folder is closed, so the listing does not
    // change while readdir walks it. Only names with the preset extension whose stem is no
    // built-in key are taken; other files stay.
    std::vector<std::string> stale;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string file = e->d_name;
            if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0 &&
                !findBuiltinPreset(file.substr(0, file.size() - ext.size()).c_str()))
                stale.push_back(folder + "/" + file);
        }
        closedir(d);
    }
    for (const std::string& path : stale) unlink(path.c_str());
    for (size_t i = 0; i < BUILTIN_PRESET_COUNT; ++i) {
        const std::string path = folder + "/" + BUILTIN_PRESETS[i].key + ext;
        std::string text;
        PresetError error;
        // An identical file is left alone and keeps its modification time; a missing, unreadable
        // or differing one is written anew.
        if (readBounded(path.c_str(), text, error, nullptr) && text == BUILTIN_PRESETS[i].text) continue;
        if (!writeWhole(path, BUILTIN_PRESETS[i].text)) return false;
    }
    return true;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isIn(const std::string& file, const std::string& folder) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || folder.empty()) return false;
    struct stat a, b;
    // Device and inode are compared instead of the path text, so links, doubled slashes and ".."
    // still match. Only the file's immediate folder counts, not one further up. Keeping the slash
    // turns "/x" into "/" rather than an empty path.
    return stat(file.substr(0, slash + 1).c_str(), &a) == 0 && stat(folder.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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
