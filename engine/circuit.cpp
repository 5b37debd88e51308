#include "engine/circuit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "circuits/triode.h"
#include "dk/analysis.h"

namespace korvel {

void Circuit::fresh() {
    compiler = dk::Compiler{};
    runner = dk::Runner{};
    runner.options.jointLineSearch = true;
}

bool Circuit::load(Built b, double rate) {
    dk::Compiler fresh;
    // The knob tracks are the system's variable resistors.
    for (const KnobTrack& k : b.knobs) fresh.variable.push_back(k.resistor);
    dk::Sys sys = fresh.compile(b.net, rate);
    if (!sys.ready) return false;
    compiler = std::move(fresh);
    built = std::move(b);
    runner.devs = built.devs;
    runner.stage = built.stage;
    runner.fn = devFn;
    rate_ = rate;
    holdsSetting_ = true;
    stillSamples_ = 0;
    compileAfter_ = static_cast<int>(std::ceil(compileAfterSeconds * rate));
    runner.set(std::move(sys));
    // Room for every later setting: a spare of the same shape, the compiler's work (sized by
    // the compile above).
    spare = runner.sys;
    spare.reserveFull();
    knobDelta_.assign(built.knobs.size(), 0.0);
    return true;
}

bool Circuit::compile() noexcept {
    compiler.compileInto(built.net, rate_, spare);
    if (!spare.ready) return false;
    runner.swapSystem(spare);
    stillSamples_ = 0;
    return true;
}

void Circuit::compileAtKnobs() noexcept {
    // The same values, so the same circuit: the state carries over without a step. A compile
    // that fails leaves the correction running.
    if (!compile()) stillSamples_ = 0;
}

bool Circuit::follow(const Setting& s, int glideSamples) {
    const SettingChange change = applySetting(built, s);
    // A setting that leaves this circuit's values as they are (a knob of the other circuit)
    // needs nothing: while a knob turns, that is every update chunk.
    if (!change.any() && holdsSetting_) return true;
    if (change.switches || !holdsSetting_ || glideSamples <= 0) {
        holdsSetting_ = compile();
        return holdsSetting_;
    }
    // Knobs alone: each track's conductance now against the one the system was compiled with.
    for (std::size_t j = 0; j < built.knobs.size(); ++j) {
        const std::size_t r = static_cast<std::size_t>(built.knobs[j].resistor);
        knobDelta_[j] = 1.0 / built.net.rs[r].v - 1.0 / compiler.net.rs[r].v;
    }
    stillSamples_ = 0;
    if (runner.variable.moveTo(runner.sys, knobDelta_.data(), glideSamples)) return true;
    // A correction that cannot be formed: the circuit is compiled at the knobs' values instead.
    holdsSetting_ = compile();
    return holdsSetting_;
}

std::complex<double> Circuit::response(double freq, int source, std::string_view node) const {
    return response(built.net, freq, source, node);
}

std::complex<double> Circuit::response(const dk::Net& variant, double freq, int source, std::string_view node) const {
    std::vector<std::vector<double>> blocks;
    std::vector<std::pair<int, int>> pairs;
    for (const dk::Dev& d : runner.devs) {
        // The runner keeps one row of 16 per port: d i[port] / d v over the device's ports.
        std::vector<double> block(static_cast<size_t>(d.np) * d.np, 0.0);
        for (int r = 0; r < d.np; ++r)
            for (int c = 0; c < d.np; ++c) {
                const size_t at = static_cast<size_t>(d.port + r) * 16 + c;
                block[r * d.np + c] = at < runner.state.jac.size() ? runner.state.jac[at] : 0.0;
            }
        blocks.push_back(std::move(block));
        pairs.emplace_back(d.port, d.np);
    }
    const auto it = variant.names.find(node);
    if (it == variant.names.end()) throw std::out_of_range("no node named " + std::string(node));
    return dk::smallSignalResponse(variant, blocks, pairs, freq, source, it->second, 0);
}

}  // namespace korvel
