// korvel-render: renders audio files through the built plug-in, loaded through its
// clap_entry exactly as a DAW loads it.
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "instance/version.h"
#include "tools/host/host.h"
#include "tools/render/demo_phrase.h"
#include "tools/render/locate.h"
#include "tools/render/options.h"
#include "tools/render/out_file.h"
#include "tools/render/param_lookup.h"
#include "tools/render/plot.h"
#include "tools/render/presets.h"
#include "tools/render/render_loop.h"
#include "tools/render/settings.h"
#include "tools/render/state_text.h"
#include "tools/render/wav_io.h"

namespace {

using namespace render;

constexpr const char* DEMO_WAV = "korvel-demo.wav";
constexpr const char* DEMO_PNG = "korvel-demo.png";

int fail(const std::string& msg, int code = 1) {
    std::fprintf(stderr, "korvel-render: %s\n", msg.c_str());
    return code;
}

// realpath resolves only paths that exist, so this is useful once a file has been committed;
// otherwise the path comes back as given.
std::string absolute(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWithWav(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    // tolower is undefined for negative char values, which bytes outside ASCII can be, hence the
    // cast. Take.WAV passes as .wav.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

// The list goes to standard output and the notes to standard error, so piping the list keeps it
// free of them. An empty list counts as a failure with exit code 1.
int listPresetsAndExit(const host::Library& lib, bool quiet) {
    std::vector<std::string> unreadable;
    const std::vector<Preset> presets = listPresets(lib, unreadable);
    for (const Preset& p : presets)
        std::printf("%-18s %-9s %s%s%s\n", p.key.c_str(), p.builtin ? "built-in" : "user", p.name.c_str(),
                    p.description.empty() ? "" : ": ", p.description.c_str());
    if (!quiet)
        for (const std::string& e : unreadable) std::fprintf(stderr, "korvel-render: note: %s\n", e.c_str());
    return presets.empty() ? fail("no presets found") : 0;
}

// --save-preset without files: the settings are saved and nothing is rendered.
int savePresetAndExit(const host::Library& lib, const host::Instance& inst, const Options& o) {
    OutFile file;
    if (std::string e = openUserPreset(lib, o.savePreset, file); !e.empty()) return fail(e);
    // The instance already holds the applied settings, so its saved state is what the preset
    // records.
    const std::string text = presetFile(o.savePreset, inst.save());
    if (std::string e = file.write(text.data(), text.size()); !e.empty()) return fail(e);
    if (std::string e = file.commit(false); !e.empty()) return fail(e);
    if (!o.quiet) std::printf("saved preset %s as %s\n", o.savePreset.c_str(), file.path().c_str());
    return 0;
}

// Carries out one parsed command line and returns the exit code. Helpers report errors as text,
// empty for success, and the first non-empty one ends the run. The steps depend on each other:
// settings go into the instance before parameters are listed or state is saved, the source is
// opened before the writer that takes its rate and channels, and commits come last.
int run(Options& o) {
    host::Library lib;
    const std::string pluginFile = pluginPath(o.plugin);
    if (std::string e = lib.open(pluginFile); !e.empty()) return fail(e);
    // Presets need only the library, so no instance is created for this.
    if (o.listPresets) return listPresetsAndExit(lib, o.quiet);
    host::Host h;
    // Declared after lib and h so that it is destroyed before them.
    host::Instance inst(lib, h);
    if (!inst.ok() || !inst.params || !inst.state)
        return fail("the plug-in in " + pluginFile + " could not be created");

    std::vector<std::string> notes;
    if (std::string e = applySettings(lib, h, inst, o, notes); !e.empty()) return fail(e);
    if (!o.quiet)
        for (const std::string& n : notes) std::fprintf(stderr, "korvel-render: note: %s\n", n.c_str());
    if (o.listParams) {
        std::fputs(describeParams(inst, paramInfos(inst)).c_str(), stdout);
        return o.savePreset.empty() ? 0 : savePresetAndExit(lib, inst, o);
    }
    // With files given, the preset is written alongside the render further down instead.
    if (!o.savePreset.empty() && o.demo()) return savePresetAndExit(lib, inst, o);

    // The source: the input file or the built-in phrase.
    Source src;
    AudioReader reader;
    std::vector<float> phrase;
    size_t phrasePos = 0;
    if (o.demo()) {
        o.output = DEMO_WAV;
        // The output name is fixed in demo mode, but a --plot path given by the user is kept.
        if (o.plot.empty()) o.plot = DEMO_PNG;
        phrase = demoPhrase(DEMO_RATE);
        src.channels = 1;
        src.rate = DEMO_RATE;
        src.frames = static_cast<int64_t>(phrase.size());
        // phrase and phrasePos are captured by reference, so both have to stay alive while
        // src.read is in use. The count shrinks at the end and then stays 0: 153600 samples read
        // 512 at a time take 300 full calls, and the next returns 0.
        src.read = [&](float* out, int64_t n) {
            const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(phrase.size() - phrasePos));
            std::copy_n(phrase.begin() + static_cast<std::ptrdiff_t>(phrasePos), k, out);
            phrasePos += static_cast<size_t>(k);
            return k;
        };
    } else {
        if (std::string e = reader.open(o.input); !e.empty()) return fail(e);
        src.channels = reader.channels();
        src.rate = reader.rate();
        src.frames = reader.frames();
        src.read = [&](float* out, int64_t n) { return reader.read(out, n); };
    }

    if (!o.quiet && !endsWithWav(o.output))
        std::fprintf(stderr, "korvel-render: note: %s is written as WAV, whatever its name says\n", o.output.c_str());

    // Every output is opened under a temporary name before the work starts, so a path
    // that cannot be written stops the run early and nothing half-done ever appears.
    AudioWriter writer;
    if (std::string e = writer.open(o.output, src.rate, src.channels, o.pcm24); !e.empty()) return fail(e);
    OutFile plotFile, stateFile, presetOut;
    if (!o.plot.empty())
        if (std::string e = plotFile.open(o.plot); !e.empty()) return fail(e);
    if (!o.saveState.empty())
        if (std::string e = stateFile.open(o.saveState); !e.empty()) return fail(e);
    if (!o.savePreset.empty())
        if (std::string e = openUserPreset(lib, o.savePreset, presetOut); !e.empty()) return fail(e);
    // Taken once, before rendering, so the state file and the preset record the same settings, as
    // they stood when the render began.
    const std::string stateText = inst.save();
    if (!o.saveState.empty() && stateText.empty()) return fail("the plug-in did not save its state");

    RenderConfig cfg;
    cfg.block = o.block;
    cfg.tailMax = o.tailMax;
    cfg.realtime = o.realtime;
    // --quiet beats --progress; without either, the bar appears only when standard error is a
    // terminal.
    cfg.progress = !o.quiet && (o.progress || isatty(STDERR_FILENO));
    Summary summary;
    // prepare has to come first: the plot below is sized from the frame counts and rate in
    // summary.
    if (std::string e = prepare(inst, src, cfg, summary); !e.empty()) return fail(e);
    std::unique_ptr<PlotData> plot;
    if (!o.plot.empty()) {
        plot = std::make_unique<PlotData>(summary.inputFrames + summary.tailShortest, summary.rate);
        plot->inputFrames = summary.inputFrames;
    }
    if (std::string e = renderAll(inst, src, writer, cfg, plot.get(), summary); !e.empty()) return fail(e);

    if (plot) {
        const std::string title =
            "korvel-render: " + (o.demo() ? std::string("built-in demo phrase") : baseName(o.input)) + " -> " +
            baseName(o.output);
        if (std::string e = writePlot(*plot, title, plotFile); !e.empty()) return fail(e);
    }
    if (!o.saveState.empty())
        if (std::string e = stateFile.write(stateText.data(), stateText.size()); !e.empty()) return fail(e);
    if (!o.savePreset.empty()) {
        const std::string text = presetFile(o.savePreset, stateText);
        if (std::string e = presetOut.write(text.data(), text.size()); !e.empty()) return fail(e);
    }
    // Commits start only once every requested output has been written, so an error in rendering,
    // plotting or writing returns before the first of them.
    if (std::string e = writer.commit(); !e.empty()) return fail(e);
    if (!o.plot.empty())
        if (std::string e = plotFile.commit(); !e.empty()) return fail(e);
    if (!o.saveState.empty())
        if (std::string e = stateFile.commit(); !e.empty()) return fail(e);
    if (!o.savePreset.empty())
        if (std::string e = presetOut.commit(false); !e.empty()) return fail(e);

    if (!o.quiet) {
        std::printf("%s\n", summaryLine(summary).c_str());
        if (o.demo()) {
            // The default demo names are relative to the working directory, so full paths are
            // printed to show where the files went.
            std::printf("demo audio: %s\ndemo plot:  %s\n", absolute(o.output).c_str(), absolute(o.plot).c_str());
        } else {
            std::printf("wrote %s", o.output.c_str());
            if (!o.plot.empty()) std::printf(", %s", o.plot.c_str());
            if (!o.saveState.empty()) std::printf(", %s", o.saveState.c_str());
            if (!o.savePreset.empty()) std::printf(", %s", presetOut.path().c_str());
            std::printf("\n");
        }
    }
    return 0;
}

}  // namespace

// Exit codes are 2 for a command line that can't be parsed, 1 for a failed run and 0 for success.
// A parse error wins over --help, and --help over --version.
int main(int argc, char** argv) {
    Options o;
    if (std::string e = parseOptions(argc, argv, o); !e.empty()) {
        std::fprintf(stderr, "korvel-render: %s\n%s", e.c_str(), USAGE);
        return 2;
    }
    if (o.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (o.version) {
        std::printf("korvel-render (Korvel Vantrell) %s\n", PLUGIN_VERSION);
        return 0;
    }
    // Exceptions from library code, such as a failed allocation, are reported like the returned
    // errors.
    try {
        return run(o);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
