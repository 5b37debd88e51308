/*
 * Lays the pieces the circuit builders share into a netlist: triodes, pots, switch contacts,
 * sources and device groups. Knob tracks and contacts are also recorded with the index of their
 * resistor, so that applySetting can later rewrite those resistances in place, using the same
 * ohms() that gave the first values. The recorded indices stay right only while resistors are
 * appended and never reordered.
 */
#include "circuits/builder.h"

#include <algorithm>
#include <cmath>

namespace korvel {

void Helpers::triode(int kind, std::string_view g, std::string_view p, std::string_view k) {
    // Index of the first of two adjacent ports. Their order matters: devFn takes Vgk first and Vpk
    // second.
    const int first = static_cast<int>(net.ports.size());
    const int gn = net.n(g);
    int kn = net.n(k);
    net.ports.push_back({gn, kn});  // grid-cathode: Vgk, grid current
    const int pn = net.n(p);
    kn = net.n(k);
    net.ports.push_back({pn, kn});  // plate-cathode: Vpk, plate current
    dk::Dev dev{};
    dev.kind = kind;
    dev.port = first;
    dev.np = 2;
    devs.push_back(dev);
    net.c(g, k, parts.cgk);
    net.c(g, p, parts.cgp);
}

double knobPos(double x) noexcept {
    // Tested first, since the clamp alone would turn a NaN into 0 and +infinity into 1.
    if (!std::isfinite(x)) return 0.5;
    return std::max(0.0, std::min(x, 1.0));
}

double audioTaper(double x) noexcept { return (std::pow(32.111111111111114, x) - 1) / 31.111111111111114; }

namespace {

// One track of a pot at position x (through knobPos), at least 1 ohm.
double trackValue(double R, double x, bool wiperToB) noexcept {
    x = knobPos(x);
    return std::max(1.0, wiperToB ? R * x : R * (1 - x));
}

}  // namespace

void pot(dk::Net& net, std::string_view a, std::string_view w, std::string_view b, double R, double x) {
    net.r(a, w, trackValue(R, x, false));
    net.r(w, b, trackValue(R, x, true));
}

double KnobTrack::ohms(const Setting& s) const noexcept {
    const double x = s.*knob;
    // Clamped before the taper, so a NaN knob counts as mid-travel and still gets tapered. At 0.5
    // an audio pot of 500k splits into 425k from a to w and 75k from w to b.
    return trackValue(trackOhms, taper ? audioTaper(knobPos(x)) : x, wiperToB);
}

double SwitchContact::ohms(const Setting& s) const noexcept { return closed(s, which) ? closedOhms : openOhms; }

void knobPot(Built& b, std::string_view a, std::string_view w, std::string_view e, double R, double Setting::*knob,
             Taper taper, const Setting& s) {
    for (const bool wiperToB : {false, true}) {
        // The index is read before the resistor is appended, so it names the one added just below.
        const KnobTrack track{static_cast<int>(b.net.rs.size()), knob, R, wiperToB, taper == Taper::audio};
        if (wiperToB)
            b.net.r(w, e, track.ohms(s));
        else
            b.net.r(a, w, track.ohms(s));
        b.knobs.push_back(track);
    }
}

void contact(Built& b, std::string_view a, std::string_view e, bool (*closed)(const Setting&, int), int which,
             double closedOhms, double openOhms, const Setting& s) {
    const SwitchContact c{static_cast<int>(b.net.rs.size()), closed, which, closedOhms, openOhms};
    b.net.r(a, e, c.ohms(s));
    b.switches.push_back(c);
}

SettingChange applySetting(Built& b, const Setting& s) noexcept {
    SettingChange change;
    // The netlist stores what Net::r stores, so a value read back compares equal.
    const auto put = [&](int resistor, double ohms, bool& changed) {
        double& v = b.net.rs[static_cast<std::size_t>(resistor)].v;
        // Only a contact can fall under this floor, as trackValue already keeps knob tracks at 1
        // ohm or more.
        const double stored = ohms < 0.001 ? 0.001 : ohms;
        if (!(v == stored)) changed = true;
        v = stored;
    };
    for (const KnobTrack& k : b.knobs) put(k.resistor, k.ohms(s), change.knobs);
    for (const SwitchContact& c : b.switches) put(c.resistor, c.ohms(s), change.switches);
    return change;
}

void source(dk::Net& net, std::string_view node, int input, double seriesOhms) {
    const int n = net.n(node);
    net.srcs.push_back({n, seriesOhms, input});
}

// Called once after each block's devices: the record circuit closes after one, two and one
// triodes, which gives stage 0, 1, 1, 2.
void closeGroup(Built& built, int& group) {
    while (built.stage.size() < built.devs.size()) built.stage.push_back(group);
    ++group;
}

}  // namespace korvel
