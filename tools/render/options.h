// The command line of korvel-render, parsed into a plain struct.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace render {

struct Options {
    std::string input, output;                              // both empty: render the built-in demo phrase
    std::string plugin;                                     // empty: next to the program, then the build tree's .clap
    std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
    std::string state, saveState, savePreset, preset, plot;
    unsigned block = 512;
    double tailMax = 10;
    bool listParams = false, listPresets = false;
    bool quiet = false, progress = false, pcm24 = false, help = false, version = false;
    bool realtime = false;  // the plug-in's real-time form instead of its offline one

    bool demo() const { return input.empty(); }
};

// Empty on success, otherwise a message for the user.
std::string parseOptions(int argc, char** argv, Options& o);

extern const char* const USAGE;

}  // namespace render
