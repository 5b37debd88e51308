#include "engine/circuit.h"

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
    // A setting that leaves this circuit's netlist as it is (a knob of the other circuit) needs
    // no compile: while a knob turns, that is every update chunk.
    if (runner.sys.ready && rate == compiler.fs && b.net == net && b.devs == runner.devs && b.stage == runner.stage)
        return true;
    dk::Sys sys = compiler.compile(b.net, rate);
    if (!sys.ready) return false;
    net = std::move(b.net);
    runner.devs = std::move(b.devs);
    runner.stage = std::move(b.stage);
    runner.fn = devFn;
    runner.set(std::move(sys));
    return true;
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
