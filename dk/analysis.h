#pragma once
// Analyses of a netlist beside the per-sample runner, for tests, warm-up and tools: the
// small-signal (linearised, frequency-domain) response and the node voltages of a state.
#include <complex>
#include <utility>
#include <vector>

#include "dk/net.h"

namespace dk {

// Small-signal transfer V(nodeA) - V(nodeB) for a unit voltage on input `in` at f hertz, with
// every device replaced by its Jacobian: jacs[k] is device k's n-by-n Jacobian (row-major,
// d i[r] / d v[c]) and pairs[k] = (first port, n). Node 0 is ground. Singular networks give
// whatever infinities or NaNs the elimination produces; a malformed netlist or node gives NaN.
std::complex<double> smallSignalResponse(const Net& net, const std::vector<std::vector<double>>& jacs,
                                         const std::vector<std::pair<int, int>>& pairs, double f, int in, int nodeA,
                                         int nodeB);

// Voltage of every node (entry 0 is ground) for state x, inputs u and port currents i of the
// netlist compiled at fs. Missing entries of x, u, i count as 0; a network that cannot be
// compiled gives all zeros.
std::vector<double> nodeVoltages(const Net& net, double fs, const std::vector<double>& x, const std::vector<double>& u,
                                 const std::vector<double>& i);

}  // namespace dk
