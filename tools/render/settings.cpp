/*
 * Brings an instance to the settings the options ask for. One starting point is loaded at most, a
 * preset taking precedence over a state file and that over the demo settings; otherwise the
 * instance stays as it is. The individual parameter values are then gathered into one event list
 * and flushed on top, so they override the starting point.
 */
#include "tools/render/settings.h"

#include "tools/render/demo_phrase.h"
#include "tools/render/param_lookup.h"
#include "tools/render/presets.h"
#include "tools/render/state_text.h"

namespace render {

namespace {

// Loads only the cleaned text, so comments and blank lines never reach the plug-in; `what` names
// the source in messages.
std::string loadStateText(host::Instance& inst, const std::string& text, const std::string& what) {
    std::string clean;
    if (std::string e = cleanStateText(text, what, clean); !e.empty()) return e;
    if (!inst.load(clean)) return "the plug-in does not load " + what;
    return {};
}

}  // namespace

std::string applySettings(const host::Library& lib, host::Host& host, host::Instance& inst, const Options& o,
                          std::vector<std::string>& notes) {
    if (!o.preset.empty()) {
        std::vector<std::string> unreadable;  // user preset files that do not parse: named when none matches
        const std::vector<Preset> presets = listPresets(lib, unreadable);
        Preset p;
        if (std::string e = findPreset(presets, o.preset, p); !e.empty())
            return unreadable.empty() ? e : e + "; " + unreadable[0];
        if (std::string e = loadPreset(host, inst, p); !e.empty()) return e;
    } else if (!o.state.empty()) {
        std::string text;
        if (std::string e = readSmallFile(o.state, text); !e.empty()) return e;
        if (std::string e = loadStateText(inst, text, "state file " + o.state); !e.empty()) return e;
    } else if (o.demo() && !o.listParams && o.savePreset.empty()) {  // only what is rendered starts there
        if (std::string e = loadStateText(inst, DEMO_SETTINGS, "the demo settings"); !e.empty()) return e;
    }

    if (o.sets.empty()) return {};
    const std::vector<ParamInfo> params = paramInfos(inst);
    host::InputEvents events;
    for (const auto& [name, text] : o.sets) {
        // `p` points into `params`, which must stay unchanged during the loop.
        const ParamInfo* p = nullptr;
        if (std::string e = findParam(params, name, p); !e.empty()) return e;
        double value = 0;
        std::string note;
        // An error here returns before the flush, so none of the values take effect, though the
        // starting point is already loaded.
        if (std::string e = parseValue(inst, *p, text, value, note); !e.empty()) return e;
        if (!note.empty()) notes.push_back(note);
        events.paramValue(p->id, value);
    }
    // Before activation a flush is how a host hands the plug-in its parameter values.
    inst.params->flush(inst.plugin, &events.list, nullptr);
    return {};
}

}  // namespace render
