// One of the engine's two tube circuits (record or playback): its netlist, compiler and runner.
// A switch compiles the circuit anew, into a spare system that then takes the running one's
// place. A knob's pot tracks are the system's variable resistors: a knob moves them by a
// correction of the running system, in a straight line over the samples of one settings update
// (dk/variable_resistors.h), without a compile or a step; once the knobs have held still a
// while, the circuit is compiled at their values and the correction dropped. After load(),
// nothing is allocated.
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

    // Seconds the knobs must hold still before the circuit is compiled at their values.
    static constexpr double compileAfterSeconds = 0.1;

    // A new, empty compiler and a default runner that falls back to damped Newton steps.
    void fresh();

    // Takes a builder's circuit and compiles it at rate; sizes everything a later setting
    // needs. A circuit that does not compile leaves the running one as it was and answers
    // false. Allocates: activation only.
    bool load(Built b, double rate);

    // Moves the circuit to setting s, unless the circuit already runs it: the knob and switch
    // values go into the netlist. Knobs alone move over glideSamples samples; a switch, or
    // glideSamples 0, compiles the netlist into the spare system at once. A circuit that does
    // not compile leaves the running system as it was and answers false. Allocates nothing
    // after load().
    bool follow(const Setting& s, int glideSamples);

    // One sample of the runner; once the knobs have held still long enough, the circuit is
    // compiled at their values.
    void step(const double* u, double* y) noexcept {
        runner.step(u, y);
        if (runner.variable.active() && !runner.variable.moving() && ++stillSamples_ >= compileAfter_) compileAtKnobs();
    }

    // Small-signal transfer from input `source` to the named node at freq Hz, linearised at
    // the runner's present operating point. An unknown node name throws std::out_of_range.
    std::complex<double> response(double freq, int source, std::string_view node) const;
    // The same through `variant`, a netlist with this circuit's devices and ports but other
    // element values (another setting of the knobs), linearised at this circuit's operating point.
    std::complex<double> response(const dk::Net& variant, double freq, int source, std::string_view node) const;

private:
    // Compiles built.net as it stands into the spare and swaps it in; false when it does not
    // compile (the running system stays).
    bool compile() noexcept;
    void compileAtKnobs() noexcept;

    double rate_ = 0;
    bool holdsSetting_ = false;  // the running system runs built.net's values, compiled or corrected
    int stillSamples_ = 0, compileAfter_ = 0;
    std::vector<double> knobDelta_;  // conductance of each knob track now, less its compiled one
};

}  // namespace korvel
