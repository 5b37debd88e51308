// One of the engine's two tube circuits (record or playback): its netlist, compiler and runner,
// rebuilt whenever a setting changes.
#pragma once

#include <complex>
#include <string_view>
#include <vector>

#include "circuits/builder.h"
#include "dk/compiler.h"
#include "dk/net.h"
#include "dk/runner.h"

namespace korvel {

struct Circuit {
    dk::Net net;
    dk::Runner runner;
    dk::Compiler compiler;

    // A new, empty compiler and a default runner that falls back to damped Newton steps.
    void fresh();

    // Takes a builder's circuit and compiles it at rate, unless it is the circuit already
    // running at that rate. A circuit that does not compile leaves the one running untouched
    // and answers false.
    bool load(Built b, double rate);

    // Small-signal transfer from input `source` to the named node at freq Hz, linearised at
    // the runner's present operating point. An unknown node name throws std::out_of_range.
    std::complex<double> response(double freq, int source, std::string_view node) const;
    // The same through `variant`, a netlist with this circuit's devices and ports but other
    // element values (another setting of the knobs), linearised at this circuit's operating point.
    std::complex<double> response(const dk::Net& variant, double freq, int source, std::string_view node) const;
};

}  // namespace korvel
