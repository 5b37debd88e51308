/*
 * Picks the plug-in to load: a caller's path is returned unchecked, otherwise a regular file
 * beside the running executable wins, and the compiled-in path is the last resort.
 */
#include "tools/render/locate.h"

#include <sys/stat.h>
#include <unistd.h>

namespace render {

namespace {

bool exists(const std::string& path, bool dir) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (dir ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

}  // namespace

std::string programDir() {
    char buf[4096];
    // readlink writes no terminator, so n marks where the path ends.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string pluginPath(const std::string& given) {
    if (!given.empty()) return given;
    const std::string beside = programDir() + "/korvel-vantrell.clap";
    return exists(beside, false) ? beside : KORVEL_CLAP_PATH;
}

}  // namespace render
