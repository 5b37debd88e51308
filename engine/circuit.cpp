#include "engine/circuit.h"

#include <algorithm>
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
    dk::Sys sys = compiler.compile(b.net, rate);
    if (!sys.ready) return false;
    built = std::move(b);
    runner.devs = built.devs;
    runner.stage = built.stage;
    runner.fn = devFn;
    rate_ = rate;
    holdsSetting_ = true;
    fade.left = fade.length = 0;
    runner.set(std::move(sys));
    // Room for every later setting: a spare of the same shape, the fade's vectors, the
    // compiler's work (sized by the compile above).
    spare = runner.sys;
    spare.reserveFull();
    fade.sources.assign(runner.state.x.size() + std::size_t(runner.sys.nIn) + runner.state.ip.size(), 0.0);
    fade.replaced.assign(std::size_t(runner.sys.nOut), 0.0);
    return true;
}

bool Circuit::follow(const Setting& s, int fadeSamples) {
    // A setting that leaves this circuit's values as they are (a knob of the other circuit)
    // needs no compile: while a knob turns, that is every update chunk.
    if (!applySetting(built, s) && holdsSetting_) return true;
    compiler.compileInto(built.net, rate_, spare);
    holdsSetting_ = spare.ready;
    if (!spare.ready) {
        fade.left = 0;  // the fade's rows were in the spare
        return false;
    }
    runner.swapSystem(spare);
    fade.left = fade.length = fadeSamples > 0 ? fadeSamples : 0;
    // The fade applies the old output rows to the dense state.
    if (fade.left > 0) runner.modal.postpone(fadeSamples + 1);
    return true;
}

void Circuit::stepFading(const double* u, double* y) noexcept {
    const dk::Sys& sys = runner.sys;
    const int S = sys.nState, U = sys.nIn, O = sys.nOut;
    double* w = fade.sources.data();
    std::copy(runner.state.x.begin(), runner.state.x.end(), w);
    std::copy(u, u + U, w + S);
    runner.step(u, y);
    // The device currents the step solved for are the ones its outputs were computed with.
    std::copy(runner.state.ip.begin(), runner.state.ip.end(), w + S + U);
    spare.outp.apply(w, fade.replaced.data());
    const double weight = static_cast<double>(fade.left) / fade.length;
    for (int o = 0; o < O; ++o) y[o] += weight * (fade.replaced[static_cast<size_t>(o)] - y[o]);
    --fade.left;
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
