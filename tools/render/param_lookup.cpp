/*
 * Turns the plug-in's parameter list into plain records and resolves what a user types against
 * them. paramInfos() takes the snapshot, findParam() picks a record from it, and parseValue() has
 * the plug-in convert the text for that record. Errors come back as message strings, and nothing
 * here changes a parameter.
 */
#include "tools/render/param_lookup.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace render {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool startsWithNumber(const std::string& s) {
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod leaves end at the start when it converts nothing. "12 ms" passes, and so do "inf" and
    // "nan", which parseValue() turns down later.
    return end != s.c_str();
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::vector<ParamInfo> paramInfos(const host::Instance& inst) {
    std::vector<ParamInfo> out;
    const uint32_t n = inst.params->count(inst.plugin);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        if (!inst.params->get_info(inst.plugin, i, &info)) continue;
        ParamInfo p{info.id,
                    info.name,
                    info.min_value,
                    info.max_value,
                    info.default_value,
                    (info.flags & CLAP_PARAM_IS_STEPPED) != 0,
                    {}};
        // Value names are gathered by asking for the text of each whole step, up to 65 of them. A
        // wider stepped parameter keeps an empty list and is handled like a continuous one.
        if (p.stepped && p.max - p.min <= 64)
            for (double v = p.min; v <= p.max; v += 1) p.valueNames.push_back(inst.text(p.id, v));
        out.push_back(std::move(p));
    }
    return out;
}

// On success found points into params, so that vector must outlive the pointer and stay unchanged.
// On failure it is null.
std::string findParam(const std::vector<ParamInfo>& params, const std::string& rawName, const ParamInfo*& found) {
    found = nullptr;
    const std::string name = trim(rawName);
    if (name.empty()) return "empty parameter name";
    if (name.find_first_not_of("0123456789") == std::string::npos) {
        // Nine digits are at most 999999999, which fits even a 32-bit unsigned long. Longer input
        // is not converted and becomes ~0ul.
        const unsigned long id = name.size() <= 9 ? std::strtoul(name.c_str(), nullptr, 10) : ~0ul;
        for (const ParamInfo& p : params)
            if (p.id == id) {
                found = &p;
                return {};
            }
        return "unknown parameter id " + name + " (see --list-params)";
    }
    const std::string key = lower(name);
    std::vector<const ParamInfo*> matches;
    for (const ParamInfo& p : params) {
        const std::string n = lower(p.name);
        // An exact name ends the search at once, whatever prefixes were collected before: with
        // "Mix" and "Mix Low", "mix" finds the first and "mix l" the second.
        if (n == key) {
            found = &p;
            return {};
        }
        if (n.compare(0, key.size(), key) == 0) matches.push_back(&p);
    }
    if (matches.empty()) return "unknown parameter '" + name + "' (see --list-params)";
    if (matches.size() > 1) {
        std::vector<std::string> names;
        for (const ParamInfo* p : matches) names.push_back("'" + p->name + "'");
        return "ambiguous parameter '" + name + "' matches " + joined(names);
    }
    found = matches[0];
    return {};
}

// Use value only when the result is empty, since it may have been written before a later check
// fails. A value outside the range is still a success: it is returned unclamped, with note filled.
std::string parseValue(const host::Instance& inst, const ParamInfo& p, const std::string& rawText, double& value,
                       std::string& note) {
    note.clear();
    std::string text = trim(rawText);
    bool named = false;
    for (const std::string& n : p.valueNames) {
        // Takes over the plug-in's own spelling, so text_to_value gets the case it prints itself.
        // The test below also accepts text that merely begins with a value name and leaves the
        // verdict to the plug-in.
        if (lower(text) == lower(n)) text = n;
        if (text.compare(0, n.size(), n) == 0) named = true;
    }
    // The plug-in reads any text without a number as 0; a typo must not become a setting.
    if (!named && !startsWithNumber(text)) {
        std::string msg = "'" + rawText + "' is not a value of '" + p.name + "': expected a number";
        if (!p.valueNames.empty()) msg += " or one of " + joined(p.valueNames);
        return msg;
    }
    if (!inst.params->text_to_value(inst.plugin, p.id, text.c_str(), &value))
        return "the plug-in cannot read '" + rawText + "' as a value of '" + p.name + "'";
    if (!std::isfinite(value)) return "'" + rawText + "' is not a finite value for '" + p.name + "'";
    if (value < p.min || value > p.max) {
        // Used for the message alone: with a range of 0 to 1, 1.5 is reported as becoming the text
        // of 1.
        const double clamped = std::fmax(p.min, std::fmin(value, p.max));
        note = "'" + p.name + "' = " + rawText + " is outside its range; it becomes " + inst.text(p.id, clamped);
    }
    return {};
}

std::string describeParams(const host::Instance& inst, const std::vector<ParamInfo>& params) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%3s  %-34s %-12s %s\n", "id", "name", "value", "range");
    out += line;
    for (const ParamInfo& p : params) {
        const std::string range = p.stepped && !p.valueNames.empty()
                                      ? joined(p.valueNames)
                                      : inst.text(p.id, p.min) + " .. " + inst.text(p.id, p.max);
        std::snprintf(line, sizeof line, "%3u  %-34s %-12s %s\n", p.id, p.name.c_str(),
                      inst.text(p.id, inst.value(p.id)).c_str(), range.c_str());
        out += line;
    }
    return out;
}

}  // namespace render
