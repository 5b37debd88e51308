#include "engine/loop_gain.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "circuits/parts.h"
#include "circuits/playback.h"
#include "dk/analysis.h"

namespace korvel {
namespace {

// The repeat loop rings around 1.3 kHz at nominal drum speed, higher as the drum speeds up
// (the playback head's response moves with it); the buses' shares change slowly with
// frequency, so an octave either side covers the band where the loop is strongest.
constexpr double RING_HZ = 1300;
constexpr double SPREAD[] = {0.5, 1.0, 2.0};

using Responses = std::array<std::array<double, 4>, std::size(SPREAD)>;

// |repeat grid / head k input| for the four heads at the frequencies of SPREAD.
Responses headResponses(const Parts& parts, const LinearTriodes& triodes, const Setting& s, double speed) {
    const Built b = buildPlaybackCircuit(parts, triodes, s);
    // The feedback amplifier's grid draws no current and its plate is not on the loop's way:
    // its Jacobian is left empty.
    std::vector<std::vector<double>> jacobians;
    std::vector<std::pair<int, int>> ports;
    for (const dk::Dev& d : b.devs) {
        jacobians.emplace_back(static_cast<size_t>(d.np) * d.np, 0.0);
        ports.emplace_back(d.port, d.np);
    }
    const int grid = b.net.names.find("g5b")->second;
    Responses r{};
    for (size_t f = 0; f < std::size(SPREAD); ++f)
        for (int k = 0; k < 4; ++k)
            r[f][k] =
                std::abs(dk::smallSignalResponse(b.net, jacobians, ports, SPREAD[f] * RING_HZ * speed, k + 1, grid, 0));
    return r;
}

double sum(const std::array<double, 4>& a) { return a[0] + a[1] + a[2] + a[3]; }

}  // namespace

std::array<double, 4> headLoopGains(const Setting& setting, double unity, double speed) {
    const Parts parts;
    const LinearTriodes triodes = linearTriodes(parts);
    Setting reference;  // Repeat, playback and feedback head 2
    reference.swell = std::min(unity, 1.0);
    const Responses now = headResponses(parts, triodes, setting, speed);
    Responses ref = headResponses(parts, triodes, reference, speed);
    if (unity > 1) {
        // The Length-of-swell pot is a linear divider: past its end the response goes on
        // along the line through its two ends.
        reference.swell = 0;
        const Responses bottom = headResponses(parts, triodes, reference, speed);
        for (size_t f = 0; f < ref.size(); ++f)
            for (int k = 0; k < 4; ++k) ref[f][k] += (unity - 1) * (ref[f][k] - bottom[f][k]);
    }
    // The frequency where the setting's loop is strongest against the reference's.
    size_t worst = 0;
    for (size_t f = 1; f < now.size(); ++f)
        if (sum(now[f]) / sum(ref[f]) > sum(now[worst]) / sum(ref[worst])) worst = f;
    std::array<double, 4> gains;
    for (int k = 0; k < 4; ++k) gains[k] = now[worst][k] / sum(ref[worst]);
    return gains;
}

}  // namespace korvel
