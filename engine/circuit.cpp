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

bool Circuit::load(Built b, double rate, int fadeSamples) {
    // A setting that leaves this circuit's netlist as it is (a knob of the other circuit) needs
    // no compile: while a knob turns, that is every update chunk.
    if (runner.sys.ready && rate == compiler.fs && b.net == net && b.devs == runner.devs && b.stage == runner.stage)
        return true;
    dk::Sys sys = compiler.compile(b.net, rate);
    if (!sys.ready) return false;
    const dk::Sys& old = runner.sys;
    // Only a system of the same shape (a knob, not a switch that rewires) can stand in for the
    // new one on the new one's state.
    const bool fades = fadeSamples > 0 && old.ready && old.nState == sys.nState && old.nIn == sys.nIn &&
                       old.nPort == sys.nPort && old.nOut == sys.nOut;
    if (fades) fade.rows = old.outp;
    net = std::move(b.net);
    runner.devs = std::move(b.devs);
    runner.stage = std::move(b.stage);
    runner.fn = devFn;
    fade.left = fade.length = fades ? fadeSamples : 0;
    if (fades) {
        fade.sources.resize(static_cast<size_t>(sys.nState + sys.nIn + sys.nPort));
        fade.replaced.resize(static_cast<size_t>(sys.nOut));
    }
    runner.set(std::move(sys));
    // The fade applies the old output rows to the dense state.
    if (fades) runner.modal.postpone(fadeSamples + 1);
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
    fade.rows.apply(w, fade.replaced.data());
    const double weight = static_cast<double>(fade.left) / fade.length;
    for (int o = 0; o < O; ++o) y[o] += weight * (fade.replaced[static_cast<size_t>(o)] - y[o]);
    --fade.left;
}

std::complex<double> Circuit::response(double freq, int source, std::string_view node) const {
    return response(net, freq, source, node);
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
