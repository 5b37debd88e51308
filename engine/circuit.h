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

    // A knob that moves between loads would step the outputs once per load, which is heard
    // as a zipper. For `length` samples after a load the outputs slide from what the replaced
    // system gives for the same state, inputs and device currents to what the new one gives.
    struct OutputFade {
        dk::Sys::Csr rows;             // the replaced system's [Zox | Zou | Zop]
        std::vector<double> sources;   // [x; u; ip] of the present sample
        std::vector<double> replaced;  // the replaced system's outputs
        int length = 0, left = 0;
    };
    OutputFade fade;

    // Takes a builder's circuit and compiles it at rate, unless it is the circuit already
    // running at that rate. A circuit that does not compile leaves the one running untouched
    // and answers false. With fadeSamples > 0 the outputs move from the old system to the
    // new one over that many samples.
    bool load(Built b, double rate, int fadeSamples = 0);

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
};

}  // namespace korvel
