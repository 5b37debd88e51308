#pragma once
// Small lookups into built netlists for the circuit tests.

#include <limits>
#include <string>
#include <vector>

#include "dk/net.h"

namespace korvel_test {

inline int node(const dk::Net& net, const std::string& name) {
    if (name == "0") return 0;
    auto it = net.names.find(name);
    return it == net.names.end() ? -1 : it->second;
}

// Values of the resistors from a to b (either orientation), in netlist order.
inline std::vector<double> resistors(const dk::Net& net, const std::string& a, const std::string& b) {
    const int na = node(net, a), nb = node(net, b);
    std::vector<double> v;
    for (const auto& r : net.rs)
        if ((r.a == na && r.b == nb) || (r.a == nb && r.b == na)) v.push_back(r.v);
    return v;
}

// The only resistor from a to b; NaN when there is none or more than one.
inline double resistor(const dk::Net& net, const std::string& a, const std::string& b) {
    const auto v = resistors(net, a, b);
    return v.size() == 1 ? v[0] : std::numeric_limits<double>::quiet_NaN();
}

// The netlist with every resistor value blanked: equal for two settings exactly
// when the settings changed nothing but resistances.
inline dk::Net withoutResistorValues(dk::Net net) {
    for (auto& r : net.rs) r.v = 0;
    return net;
}

}  // namespace korvel_test
