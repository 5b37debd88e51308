#pragma once
// What the circuit builders share: their result record, the triode and inductor
// sub-circuits, and the way pots, knobs and groups are laid into a netlist.

#include <string_view>
#include <vector>

#include "circuits/parts.h"
#include "circuits/setting.h"
#include "dk/net.h"

namespace korvel {

// One track of a knob's pot: from end a to the wiper R (1 - t), from the wiper to end b R t,
// t the knob's position (through the audio taper on pots that have one), at least 1 ohm.
struct KnobTrack {
    int resistor = 0;  // index into the netlist's resistors
    double Setting::*knob = nullptr;
    double trackOhms = 0;
    bool wiperToB = false;  // the track from the wiper to b, else the one from a to the wiper
    bool taper = false;
    double ohms(const Setting& s) const noexcept;
};

// A switch contact: closedOhms while closed(setting, which) holds, openOhms otherwise.
struct SwitchContact {
    int resistor = 0;
    bool (*closed)(const Setting&, int which) = nullptr;
    int which = 0;
    double closedOhms = 0, openOhms = 0;
    double ohms(const Setting& s) const noexcept;
};

// A builder's result: the netlist, its nonlinear devices and each device's
// group (the block the runner solves it in), groups numbered from 0; and every resistor whose
// value the setting chooses, so that the circuit follows another setting by these values
// alone, without being built again.
struct Built {
    dk::Net net;
    std::vector<dk::Dev> devs;
    std::vector<int> stage;
    std::vector<KnobTrack> knobs;
    std::vector<SwitchContact> switches;
};

// Which of a circuit's values a new setting changed (a NaN counts as a change).
struct SettingChange {
    bool knobs = false, switches = false;
    bool any() const noexcept { return knobs || switches; }
};

// Writes the values `s` gives the knob tracks and switch contacts into b's netlist: then it is
// the netlist the builder gives for `s`. Allocates nothing.
SettingChange applySetting(Built& b, const Setting& s) noexcept;

struct Helpers {
    dk::Net& net;
    std::vector<dk::Dev>& devs;
    Built& built;
    const Parts& parts;

    // One triode (kind 0 ECC83, kind 1 ECC82): ports grid-cathode then
    // plate-cathode, the device, then its grid-cathode and grid-plate capacitances.
    void triode(int kind, std::string_view g, std::string_view p, std::string_view k);
};

// A knob or preset position as the circuits use it: clamped to [0, 1], 0.5 when
// not finite.
double knobPos(double x) noexcept;

// Audio-taper law t = (k^x - 1) / (k - 1) with k = 289/9, so t(0.5) = 0.15.
double audioTaper(double x) noexcept;

// Potentiometer of track resistance R with ends a, b and wiper w at position x
// (through knobPos): R(1 - x) from a to w, then R x from w to b, each at least 1 ohm.
void pot(dk::Net& net, std::string_view a, std::string_view w, std::string_view b, double R, double x);

// The pot of a knob of the setting (audio taper where `taper`), as pot() lays it, its two
// tracks recorded as knob tracks.
enum class Taper { linear, audio };
void knobPot(Built& b, std::string_view a, std::string_view w, std::string_view e, double R, double Setting::*knob,
             Taper taper, const Setting& s);

// A switch contact from a to b, recorded: closedOhms while closed(s, which), else openOhms.
void contact(Built& b, std::string_view a, std::string_view e, bool (*closed)(const Setting&, int), int which,
             double closedOhms, double openOhms, const Setting& s);

// Input voltage source: input sample `input` behind seriesOhms, from ground to node.
void source(dk::Net& net, std::string_view node, int input, double seriesOhms);

// Ends a device group: every device without a group so far joins `group`, then
// the number advances.
void closeGroup(Built& built, int& group);

}  // namespace korvel
