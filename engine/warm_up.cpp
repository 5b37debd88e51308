/*
 * Steps the record and playback circuits side by side from cold for a fixed simulated time, each
 * feeding the other through the dry signal and the feedback grid. The input builders then restate
 * the inputs of that final state. With them takeOperatingPoint solves the warm circuit's node
 * voltages and turns these into starting states for a circuit compiled at another rate.
 */
#include "engine/warm_up.h"

#include <algorithm>
#include <stdexcept>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "dk/analysis.h"

namespace korvel {

// The order must match recordIn in warmUp, with the supplies at their full value.
std::vector<double> WarmCircuits::recordInputs(const Parts& parts) const {
    return {0, parts.b1, parts.b2, parts.b3, feedbackGrid};
}

std::vector<double> WarmCircuits::playbackInputs(const Parts& parts) const { return {dry, 0, 0, 0, 0, parts.b2}; }

WarmCircuits warmUp(const Parts& parts, const Setting& setting) {
    WarmCircuits w;
    w.record.fresh();
    w.playback.fresh();
    w.record.load(buildRecordCircuit(parts, setting), WARM_UP_RATE);
    w.playback.load(buildPlaybackCircuit(parts, setting), WARM_UP_RATE);
    if (!w.record.runner.sys.ready || !w.playback.runner.sys.ready)
        throw std::runtime_error("circuit does not compile");

    const long total = static_cast<long>(4 * WARM_UP_RATE);
    // At 8000 Hz this is 1600 of 32000 steps, so step 800 runs at half supply.
    const long ramp = std::min(static_cast<long>(0.2 * WARM_UP_RATE), total);
    double recordIn[5], recordOut[3], playbackIn[6], playbackOut[2];
    for (long i = 0; i < total; ++i) {
        const double s = i < ramp ? static_cast<double>(i) / ramp : 1.0;
        recordIn[0] = 0;
        recordIn[1] = s * parts.b1;
        recordIn[2] = s * parts.b2;
        recordIn[3] = s * parts.b3;
        // Still the value from the previous pass, which breaks the circular dependency between the
        // two circuits; the first pass uses 0.
        recordIn[4] = w.feedbackGrid;
        w.record.runner.step(recordIn, recordOut);
        w.dry = recordOut[2];
        playbackIn[0] = w.dry;
        playbackIn[1] = playbackIn[2] = playbackIn[3] = playbackIn[4] = 0;
        playbackIn[5] = s * parts.b2;
        w.playback.runner.step(playbackIn, playbackOut);
        w.feedbackGrid = playbackOut[1];
    }
    return w;
}

void takeOperatingPoint(Circuit& now, const Circuit& warm, const std::vector<double>& inputs) {
    const std::vector<double> V =
        dk::nodeVoltages(warm.built.net, WARM_UP_RATE, warm.runner.state.x, inputs, warm.runner.state.ip);
    std::vector<double>& x = now.runner.state.x;
    std::fill(x.begin(), x.end(), 0.0);
    const size_t caps = std::min({now.built.net.cs.size(), now.runner.sys.gC.size(), x.size()});
    for (size_t j = 0; j < caps; ++j) {
        const dk::Net::TwoTerminal& c = now.built.net.cs[j];
        // Recomputed from the voltage instead of copied, because gC belongs to the circuit's own
        // compiled rate.
        x[j] = -now.runner.sys.gC[j] * (V[c.a] - V[c.b]);
    }
    // Port voltages carry over only when the counts agree; otherwise `now` keeps its own. Setting
    // both to the same values makes the start look stationary.
    if (warm.runner.state.vp.size() == now.runner.state.vp.size()) {
        now.runner.state.vp = warm.runner.state.vp;
        now.runner.state.vpPrev = warm.runner.state.vp;
    }
}

}  // namespace korvel
