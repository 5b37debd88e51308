// One of the engine's two tube circuits (record or playback): its netlist, compiler and runner.
// A new setting changes the netlist's knob and switch resistors in place and is compiled into a
// spare system that then takes the running one's place: after load(), nothing is allocated.
#pragma once

#include <complex>
#include <string_view>
#include <vector>

#include "circuits/builder.h"
#include "circuits/setting.h"
#include "dk/compiler.h"
#include "dk/net.h"
#include "dk/runner.h"

namespace korvel {

struct Circuit {
    Built built;  // the netlist at the setting the running system was compiled for
    dk::Runner runner;
    dk::Compiler compiler;
    dk::Sys spare;  // the system a new setting is compiled into; then the one it replaced

    // A new, empty compiler and a default runner that falls back to damped Newton steps.
    void fresh();

    // A knob that moves between settings would step the outputs once per setting, which is
    // heard as a zipper. For `length` samples after a new setting the outputs slide from what
    // the replaced system (in `spare`) gives for the same state, inputs and device currents to
    // what the new one gives.
    struct OutputFade {
        std::vector<double> sources;   // [x; u; ip] of the present sample
        std::vector<double> replaced;  // the replaced system's outputs
        int length = 0, left = 0;
    };
    OutputFade fade;

    // Takes a builder's circuit and compiles it at rate; sizes everything a later setting
    // needs. A circuit that does not compile leaves the running one as it was and answers
    // false. Allocates: activation only.
    bool load(Built b, double rate);

    // Moves the circuit to setting s, unless the circuit already runs it: the knob and switch
    // values go into the netlist, which is compiled into the spare system. A circuit that does
    // not compile leaves the running system as it was and answers false. With fadeSamples > 0
    // the outputs move from the old system to the new one over that many samples. Allocates
    // nothing after load().
    bool follow(const Setting& s, int fadeSamples);

    // One sample of the runner, through the output fade while one is under way.
    void step(const double* u, double* y) noexcept {
        if (fade.left > 0)
            stepFading(u, y);
        else
            runner.step(u, y);
    }

    // Small-signal transfer from input `source` to the named node at freq Hz, linearised at
    // the runner's present operating point. An unknown node name throws std::out_of_range.
    std::complex<double> response(double freq, int source, std::string_view node) const;
    // The same through `variant`, a netlist with this circuit's devices and ports but other
    // element values (another setting of the knobs), linearised at this circuit's operating point.
    std::complex<double> response(const dk::Net& variant, double freq, int source, std::string_view node) const;

private:
    void stepFading(const double* u, double* y) noexcept;
    double rate_ = 0;
    bool holdsSetting_ = false;  // the running system was compiled from built.net as it is
};

}  // namespace korvel
