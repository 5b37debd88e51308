// Writes the LV2 bundle's Turtle files from the parameter table and the built-in presets, so
// each parameter keeps its one home in the table:
//   korvel-lv2-ttl BUNDLE_DIR BINARY_NAME UI_BINARY_NAME
// manifest.ttl (what the bundle holds), korvel-vantrell.ttl (the plug-in, its ports and its
// editor) and presets.ttl (every built-in preset as port values).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "instance/builtin_presets.h"
#include "instance/ctext.h"
#include "instance/preset_text.h"
#include "instance/state_lines.h"
#include "instance/version.h"
#include "lv2/ports.h"

namespace {

// Every generated file starts with this block, used or not, so the functions below can write
// prefixed names freely. A vocabulary missing here has to be written as a full address, as
// pluginTtl does for the options feature.
constexpr char PREFIXES[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A number as Turtle reads it back exactly; a whole one still with a decimal point, so it is
// a decimal and not an integer literal.
std::string number(double v) {
    char buf[64];
    ctext::exact(buf, sizeof buf, v);
    std::string s = buf;
    // Text with an exponent is left alone, as Turtle already reads it as a double: "1000" becomes
    // "1000.0", while "1e-05" stays.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (const char c : text) {
        // The backslash goes in before the character it escapes, so a"b is written as a\"b. Line
        // breaks are not escaped, so the text must be a single line.
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Only the exact pair Off, On in this order counts. Any other two names make an enumeration, so
// the host shows their labels.
bool isToggle(const ParamDesc& d) {
    return d.names && d.count == 2 && std::string(d.names[0]) == "Off" && std::string(d.names[1]) == "On";
}

// The LV2 unit of a row's unit text, empty when it has none.
std::string unitOf(const ParamDesc& d) {
    // The row's unit must not be null. It is compared with its leading space, so " dB" matches and
    // "dB" does not; an unknown unit gives an empty string, and controlPort then writes no unit.
    const std::string u = d.unit;
    if (u == " dB") return "units:db";
    // Millivolts are described in place, with their own label, symbol and format, instead of by a
    // name from the units vocabulary.
    if (u == " mV")
        return "[ a units:Unit ; rdfs:label \"millivolts\" ; units:symbol \"mV\" ; units:render \"%f mV\" ]";
    if (u == "x") return "units:coef";
    return "";
}

// Row i of the table becomes port i, so the parameters take the first PARAM_COUNT indices. Each
// optional part brings its own leading " ;", which keeps the list well formed whichever parts are
// left out.
std::string controlPort(uint32_t i) {
    const ParamDesc& d = PARAM_TABLE[i];
    std::ostringstream o;
    o << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << i << " ;\n"
      << "        lv2:symbol " << quoted(portSymbol(i)) << " ;\n"
      << "        lv2:name " << quoted(d.name) << " ;\n"
      << "        lv2:default " << number(d.def) << " ;\n"
      << "        lv2:minimum " << number(d.min) << " ;\n"
      << "        lv2:maximum " << number(d.max);
    // A toggle has names too, so it must be tested before the enumeration.
    if (isToggle(d)) {
        o << " ;\n        lv2:portProperty lv2:toggled , lv2:integer";
    } else if (d.names) {
        o << " ;\n        lv2:portProperty lv2:enumeration , lv2:integer";
        // The value of a scale point is the position of its name: three names give 0.0, 1.0 and
        // 2.0.
        for (int32_t k = 0; k < d.count; ++k)
            o << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(d.names[k]) << " ; rdf:value " << number(k)
              << " ]";
    }
    if (const std::string unit = unitOf(d); !unit.empty()) o << " ;\n        units:unit " << unit;
    o << "\n    ]";
    return o.str();
}

// Symbol and name go in without escaping, so they must hold no quote or backslash.
std::string audioPort(uint32_t index, bool input, const char* symbol, const char* name) {
    std::ostringstream o;
    o << "    [\n        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "        lv2:index " << index << " ;\n        lv2:symbol \"" << symbol << "\" ;\n        lv2:name \"" << name
      << "\"\n    ]";
    return o.str();
}

// The extra text follows directly after the maximum. It is either empty or begins with " ;" to
// carry on the port's list.
std::string outputControl(uint32_t index, const char* symbol, const char* name, double max, const char* extra) {
    std::ostringstream o;
    o << "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << index << " ;\n        lv2:symbol \"" << symbol << "\" ;\n        lv2:name \"" << name
      << "\" ;\n        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum " << number(max) << extra
      << "\n    ]";
    return o.str();
}

std::string pluginTtl() {
    std::ostringstream o;
    o << PREFIXES << "<" << KORVEL_LV2_URI << ">\n"
      << "    a lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
      << "    doap:name \"Korvel Vantrell\" ;\n"
      << "    doap:shortdesc \"Tube echo with a magnetic drum\" ;\n"
      << "    doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
      << "    doap:maintainer [ foaf:name \"quimbelor\" ] ;\n"
      << "    rdfs:comment \"Tube echo with a magnetic drum: tube circuits, a steel-wire drum with four playback "
         "heads, echo, repeat and swell; mono inside, the same signal on both outputs.\" ;\n";
    // lv2:minorVersion and lv2:microVersion from the version's "major.minor".
    const std::string version = PLUGIN_VERSION;
    // Takes what stands between the first dot and the second, or the end. For "1.4" there is no
    // second dot, the length wraps to a huge number and substr cuts it to "4"; "1.4.2" also gives
    // "4". "2" has no dot and gives "0", and "2." leaves an empty text, which becomes "0" below.
    const size_t dot = version.find('.');
    const std::string minor =
        dot == std::string::npos ? "0" : version.substr(dot + 1, version.find('.', dot + 1) - dot - 1);
    o << "    lv2:minorVersion " << (minor.empty() ? "0" : minor) << " ;\n    lv2:microVersion 0 ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    ui:ui <" << KORVEL_LV2_UI_URI << "> ;\n"
      << "    lv2:port\n";
    // Commas join the ports, and the full stop after the last one ends the whole plug-in
    // description. A port added at the end has to take over that full stop.
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) o << controlPort(i) << " ,\n";
    o << audioPort(LV2_AUDIO_IN_L, true, "in_l", "Input left") << " ,\n"
      << audioPort(LV2_AUDIO_IN_R, true, "in_r", "Input right") << " ,\n"
      << audioPort(LV2_AUDIO_OUT_L, false, "out_l", "Output left") << " ,\n"
      << audioPort(LV2_AUDIO_OUT_R, false, "out_r", "Output right") << " ,\n"
      << outputControl(LV2_LATENCY, "latency", "Latency", 1000,
                       " ;\n        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency , "
                       "lv2:integer")
      << " ,\n"
      << outputControl(LV2_EYE, "eye", "Magic eye level", 1, "") << " ,\n"
      << outputControl(LV2_CPU_LOAD, "cpu_load", "Processor load", 1, "") << " .\n";
    // The editor: embedded in the host's window, driven by its idle calls, told of every
    // parameter port and of the two meters.
    o << "\n<" << KORVEL_LV2_UI_URI << ">\n    a ui:X11UI ;\n"
      << "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
      << "    lv2:optionalFeature ui:resize , ui:touch , urid:map , <http://lv2plug.in/ns/ext/options#options> ;\n"
      << "    lv2:extensionData ui:idleInterface , ui:resize";
    // Hosts by default report only control inputs to a user interface. The meters are output
    // ports, so each needs its own request, under the same symbol as in the port list above.
    for (const char* symbol : {"eye", "cpu_load"})
        o << " ;\n    ui:portNotification [ ui:plugin <" << KORVEL_LV2_URI << "> ; lv2:symbol \"" << symbol
          << "\" ; ui:protocol ui:floatProtocol ]";
    o << " .\n";
    return o.str();
}

// manifest.ttl and presets.ttl both take the address from here; a host joins the two descriptions
// of a preset by it. The key is not escaped, so it must be valid inside an address.
std::string presetUri(const BuiltinPreset& p) { return std::string(KORVEL_LV2_URI) + "#preset-" + p.key; }

std::string presetsTtl() {
    std::ostringstream o;
    o << PREFIXES;
    for (size_t k = 0; k < BUILTIN_PRESET_COUNT; ++k) {
        const BuiltinPreset& p = BUILTIN_PRESETS[k];
        // Fresh objects for each preset, so no value or seen flag carries over from the one
        // before.
        PresetText preset;
        std::string error;
        // The exception ends the run: main prints the preset's key with the error and returns 1.
        if (!parsePresetText(p.text, preset, error)) throw std::runtime_error(std::string(p.key) + ": " + error);
        StateLines read;
        readStateLines(preset.values, StateReading::Lenient, read, error);
        o << "<" << presetUri(p) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << KORVEL_LV2_URI << "> ;\n"
          << "    rdfs:label " << quoted(preset.name.empty() ? p.key : preset.name);
        if (!preset.description.empty()) o << " ;\n    rdfs:comment " << quoted(preset.description);
        o << " ;\n    lv2:port";
        // Every parameter: a preset sets all of them, unseen ones to their defaults, as its load does.
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
            const double v = read.seen[i] ? clampParam(i, read.value[i]) : PARAM_TABLE[i].def;
            // The separator goes before each port but the first, so no comma is left after the
            // last.
            o << (i ? " ,\n" : "\n") << "        [ lv2:symbol " << quoted(portSymbol(i)) << " ; pset:value "
              << number(v) << " ]";
        }
        o << " .\n\n";
    }
    return o.str();
}

// A host reads the manifest first, so it holds just enough to list the plug-in, the editor and the
// presets, and points to the other files for the rest. Those names must match the ones main
// writes.
std::string manifestTtl(const std::string& binary, const std::string& uiBinary) {
    std::ostringstream o;
    o << PREFIXES << "<" << KORVEL_LV2_URI << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
      << "> ;\n    rdfs:seeAlso <korvel-vantrell.ttl> .\n";
    o << "\n<" << KORVEL_LV2_UI_URI << ">\n    a ui:X11UI ;\n    ui:binary <" << uiBinary
      << "> ;\n    rdfs:seeAlso <korvel-vantrell.ttl> .\n";
    for (size_t k = 0; k < BUILTIN_PRESET_COUNT; ++k)
        o << "\n<" << presetUri(BUILTIN_PRESETS[k]) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << KORVEL_LV2_URI
          << "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
    return o.str();
}

// Replaces an existing file. If it cannot be opened, the stream stays failed, the output does
// nothing and the result is false.
bool write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

// Returns 2 for a wrong number of arguments, and 1 when a file cannot be written or a preset
// cannot be parsed.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvel-lv2-ttl BUNDLE_DIR BINARY_NAME UI_BINARY_NAME\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        // The chain stops at the first failure and leaves earlier files in place. Each text is
        // built before its file is opened, so a preset that does not parse leaves presets.ttl
        // untouched, though the other two are already written.
        if (!write(dir + "/manifest.ttl", manifestTtl(argv[2], argv[3])) ||
            !write(dir + "/korvel-vantrell.ttl", pluginTtl()) || !write(dir + "/presets.ttl", presetsTtl())) {
            std::fprintf(stderr, "korvel-lv2-ttl: cannot write into %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-lv2-ttl: %s\n", e.what());
        return 1;
    }
    return 0;
}
