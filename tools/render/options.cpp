/*
 * Turns the command line into an Options value in one left-to-right pass, stopping at the first
 * error. Errors come back as text, and an empty string means success. takeValue handles options
 * that carry a value, while parseOptions checks numbers, the NAME=VALUE form and the name for a
 * saved preset. Rules that span several arguments, such as the file count, wait until the pass is
 * over. When a single-value option is repeated the last one wins, while --set entries pile up in
 * order.
 */
#include "tools/render/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/render/presets.h"

namespace render {

const char* const USAGE =
    "usage: korvel-render [IN.wav OUT.wav] [options]\n"
    "Renders IN.wav through the Korvel Vantrell plug-in into OUT.wav, followed by the echo's tail.\n"
    "Without files it renders a built-in demo phrase to korvel-demo.wav and korvel-demo.png.\n"
    "\n"
    "  --set NAME=VALUE   set a parameter (name prefix or id; value as the plug-in reads it), repeatable\n"
    "  --preset NAME      start from a built-in or user preset (see --list-presets), or a .kvpreset file\n"
    "  --state FILE       start from a saved state text (index=value lines)\n"
    "  --save-state FILE  write the final settings as a state text\n"
    "  --save-preset NAME write the final settings as the user preset NAME (never over an existing one);\n"
    "                     without files nothing is rendered\n"
    "  --plot FILE.png    draw input, output and the output's envelope\n"
    "  --tail-max SECONDS the tail runs until the output has stayed below -90 dBFS for a second, at least\n"
    "                     as long as the plug-in reports or this, whichever is shorter, and at most as long\n"
    "                     as the longer of the two; this alone when the echo sustains itself (default 10)\n"
    "  --realtime         render with the plug-in's real-time form, not its slower, cleaner offline one\n"
    "  --block N          frames per process call (default 512)\n"
    "  --pcm24            write 24-bit PCM instead of 32-bit float\n"
    "  --plugin PATH      the .clap to load\n"
    "  --list-params      print the parameters with their current values and exit\n"
    "  --list-presets     print the built-in and user presets and exit\n"
    "  --progress         show the progress bar even when standard error is not a terminal\n"
    "  --quiet            print nothing but errors\n"
    "  --help             this text\n"
    "  --version          the program's name and version\n";

namespace {

// "--name=value" and "--name value" are both accepted.
bool takeValue(const char* arg, const char* name, int argc, char** argv, int& i, std::string& out, std::string& err) {
    // The character after the name decides the match. For --block=256, n is 7 and arg[7] is '=',
    // so out becomes 256; --blocks has an 's' there and is left for later tests.
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        out = arg + n + 1;
        return true;
    }
    if (arg[n] != '\0') return false;
    // True means the option was recognised, not that a value was found, so callers have to look at
    // err as well.
    if (i + 1 >= argc) {
        err = std::string(name) + " needs a value";
        return true;
    }
    // Moving i makes the caller's loop skip the value. It is taken even when it starts with a
    // dash, so --tail-max -1 reaches the range check.
    out = argv[++i];
    return true;
}

}  // namespace

std::string parseOptions(int argc, char** argv, Options& o) {
    std::vector<std::string> files;
    std::string err;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        std::string v;
        if (std::strcmp(a, "--") == 0) {
            // After a bare -- the rest are file names, even those that begin with a dash.
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
            break;
        }
        // A lone dash counts as a file name, and so does an empty argument.
        if (a[0] != '-' || a[1] == '\0') {
            files.emplace_back(a);
        } else if (takeValue(a, "--set", argc, argv, i, v, err)) {
            if (!err.empty()) return err;
            // Splitting at the first '=' lets the value hold others: a=b=c gives a and b=c. An
            // empty value passes, an empty name does not.
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) return "--set wants NAME=VALUE, got '" + v + "'";
            o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (takeValue(a, "--state", argc, argv, i, o.state, err) ||
                   takeValue(a, "--save-state", argc, argv, i, o.saveState, err) ||
                   takeValue(a, "--preset", argc, argv, i, o.preset, err) ||
                   takeValue(a, "--plot", argc, argv, i, o.plot, err) ||
                   takeValue(a, "--plugin", argc, argv, i, o.plugin, err)) {
            if (!err.empty()) return err;
        } else if (takeValue(a, "--save-preset", argc, argv, i, o.savePreset, err)) {
            if (!err.empty()) return err;
            if (std::string e = checkPresetName(o.savePreset); !e.empty()) return e;
        } else if (takeValue(a, "--block", argc, argv, i, v, err)) {
            if (!err.empty()) return err;
            char* end = nullptr;
            // strtol reports overflow through errno and doesn't clear it on success, so an old
            // error has to be wiped first. The *end test catches trailing text such as 512x.
            errno = 0;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 1 || n > 65536)
                return "--block wants a whole number of frames from 1 to 65536, got '" + v + "'";
            o.block = static_cast<unsigned>(n);
        } else if (takeValue(a, "--tail-max", argc, argv, i, v, err)) {
            if (!err.empty()) return err;
            char* end = nullptr;
            const double s = std::strtod(v.c_str(), &end);
            // An empty text converts to 0, which is in range here, so it needs its own test.
            // strtod also reads inf and nan, and a nan would slip through both comparisons without
            // isfinite.
            if (v.empty() || *end || !std::isfinite(s) || s < 0 || s > 3600)
                return "--tail-max wants seconds from 0 to 3600, got '" + v + "'";
            o.tailMax = s;
        } else if (std::strcmp(a, "--list-params") == 0) {
            o.listParams = true;
        } else if (std::strcmp(a, "--list-presets") == 0) {
            o.listPresets = true;
        } else if (std::strcmp(a, "--quiet") == 0 || std::strcmp(a, "-q") == 0) {
            o.quiet = true;
        } else if (std::strcmp(a, "--progress") == 0) {
            o.progress = true;
        } else if (std::strcmp(a, "--pcm24") == 0) {
            o.pcm24 = true;
        } else if (std::strcmp(a, "--realtime") == 0) {
            o.realtime = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            o.help = true;
        } else if (std::strcmp(a, "--version") == 0) {
            o.version = true;
        } else {
            return std::string("unknown option ") + a;
        }
    }
    if (!o.state.empty() && !o.preset.empty()) return "--state and --preset both give the starting settings: use one";
    // No files at all is valid and leaves input and output untouched.
    if (files.size() == 1) return "missing the output file after " + files[0];
    if (files.size() > 2) return "too many files: " + files[2];
    if (files.size() == 2) {
        o.input = files[0];
        o.output = files[1];
    }
    return {};
}

}  // namespace render
