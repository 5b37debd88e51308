#pragma once
// What the circuit builders share: their result record, the triode and inductor
// sub-circuits, and the way pots, knobs and groups are laid into a netlist.

#include <string_view>
#include <vector>

#include "circuits/parts.h"
#include "dk/net.h"

namespace korvel {

// A builder's result: the netlist, its nonlinear devices and each device's
// group (the block the runner solves it in), groups numbered from 0.
struct Built {
    dk::Net net;
    std::vector<dk::Dev> devs;
    std::vector<int> stage;
};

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

// Input voltage source: input sample `input` behind seriesOhms, from ground to node.
void source(dk::Net& net, std::string_view node, int input, double seriesOhms);

// Ends a device group: every device without a group so far joins `group`, then
// the number advances.
void closeGroup(Built& built, int& group);

}  // namespace korvel
