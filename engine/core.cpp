#include "engine/core.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "dk/analysis.h"

namespace korvel {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double WARM_RATE = 8000;
constexpr double MIN_CIRCUIT_RATE = 88000;

// Carries a warmed-up operating point over to a system compiled at another rate: each
// capacitor's trapezoidal state is -gC * v across it; inductor states start at 0.
void transferOperatingPoint(Net1& now, const Net1& warm, const std::vector<double>& u) {
    const std::vector<double> V = dk::nodeVoltages(warm.net, WARM_RATE, warm.runner.state.x, u, warm.runner.state.ip);
    std::vector<double>& x = now.runner.state.x;
    std::fill(x.begin(), x.end(), 0.0);
    const size_t caps = std::min({now.net.cs.size(), now.runner.sys.gC.size(), x.size()});
    for (size_t j = 0; j < caps; ++j) {
        const dk::Net::TwoTerminal& c = now.net.cs[j];
        x[j] = -now.runner.sys.gC[j] * (V[c.a] - V[c.b]);
    }
    if (warm.runner.state.vp.size() == now.runner.state.vp.size()) {
        now.runner.state.vp = warm.runner.state.vp;
        now.runner.state.vpPrev = warm.runner.state.vp;
    }
}

bool allFinite(const std::vector<double>& v) noexcept {
    for (double a : v)
        if (!std::isfinite(a)) return false;
    return true;
}

template <class Filter>
bool filterFinite(const Filter& f) noexcept {
    for (double a : f.state)
        if (!std::isfinite(a)) return false;
    return true;
}

// Copies a saved vector back only when it still fits: restoring never allocates.
void restore(std::vector<double>& into, const std::vector<double>& from) noexcept {
    if (into.size() == from.size()) std::copy(from.begin(), from.end(), into.begin());
}

}  // namespace

void Core::init(double hostRate, const Setting& given, double mainsHz, double lvl, double speedFactor) {
    // Rates: the engine runs at a half or a quarter of a high host rate, and the circuits
    // with the drum at the smallest power-of-two multiple of it that reaches 88 kHz.
    double engineRate = hostRate;
    hostDecim = 1;
    if (hostRate >= 352800) {
        engineRate = hostRate / 4;
        hostDecim = 4;
    } else if (hostRate >= 176400) {
        engineRate = hostRate / 2;
        hostDecim = 2;
    }
    oversampler = Oversampler{};
    oversampler.stages = Oversampler::stagesFor(engineRate, MIN_CIRCUIT_RATE);
    // Host samples by which the conversions delay the output: the half-band pairs around the
    // engine at high host rates (the circuits then need no oversampling), or the stages.
    latency = hostDecim == 2 ? 8 : hostDecim == 4 ? 22 : oversampler.latency();
    hostConv = HostConv{};
    const int os = oversampling();

    level = lvl;
    mains = mainsHz;
    varispeed = clampVarispeed(speedFactor);
    drum.setup(os * engineRate, mains, varispeed);
    heads = {};
    fb = 0;
    dry = 0;

    // Warm-up at a low rate with the supplies ramped up, calibrated with the factory trimmer.
    Setting warm = given;
    warm.dry = parts.dryDefault;
    rate = circuitRate = WARM_RATE;
    rec.fresh();
    pb.fresh();
    apply(warm);
    if (!rec.runner.sys.ready || !pb.runner.sys.ready) throw std::runtime_error("circuit does not compile");
    warmUp(warm);
    const Net1 recWarm = rec;
    const Net1 pbWarm = pb;

    rate = engineRate;
    circuitRate = os * engineRate;
    rec.fresh();
    pb.fresh();
    apply(warm);
    if (!rec.runner.sys.ready || !pb.runner.sys.ready) throw std::runtime_error("circuit does not compile");
    transferOperatingPoint(rec, recWarm, {0, parts.b1, parts.b2, parts.b3, fb});
    transferOperatingPoint(pb, pbWarm, {dry, 0, 0, 0, 0, parts.b2});

    oversampler.clear();
    drumOn = false;
    const long settle = static_cast<long>(0.05 * rate);
    for (long i = 0; i < settle; ++i) step(0);
    drumOn = true;

    // Calibration at 1 kHz on the settled operating point.
    const auto Rt = rec.response(1000, 0, "trs");
    const auto Rp = rec.response(1000, 0, "p6");
    const auto Rh = pb.response(1000, 1, "h0");
    headRatio = std::abs(Rt / Rp);
    const double G = std::sqrt((1000 / drum.recLpHz) * (1000 / drum.recLpHz) + 1);
    drum.sat = 4.242640687119286 * headRatio;  // head current of 3 V rms at the record plate
    drum.hiss = 4e-5 * drum.sat;
    // A head's preamplified signal is half the record-plate signal at nominal speed.
    drum.pbGain = 0.5 * G / (2 * PI * 1000 * std::abs(Rh) * headRatio);
    const auto Ro = pb.response(1000, 0, "out");
    const auto Rd = rec.response(1000, 0, "dry");
    outNorm = 1 / std::abs(Ro * Rd);  // unity dry gain from input to output
    drum.clear();

    eyeAttack = 1 - std::exp(-1 / (0.01 * rate));
    eyeRelease = 1 - std::exp(-1 / (0.1 * rate));
    eye = 0;
    if (!(given.dry == parts.dryDefault)) apply(given);

    settled_ = {rec.runner.state.x,
                rec.runner.state.vp,
                rec.runner.state.ip,
                pb.runner.state.x,
                pb.runner.state.vp,
                pb.runner.state.ip,
                hostConv,
                oversampler,
                fb,
                dry};
}

void Core::warmUp(const Setting&) {
    const long total = static_cast<long>(4 * WARM_RATE);
    const long ramp = std::min(static_cast<long>(0.2 * WARM_RATE), total);
    double recIn[5], recOut[3], pbIn[6], pbOut[2];
    for (long i = 0; i < total; ++i) {
        const double s = i < ramp ? static_cast<double>(i) / ramp : 1.0;
        recIn[0] = 0;
        recIn[1] = s * parts.b1;
        recIn[2] = s * parts.b2;
        recIn[3] = s * parts.b3;
        recIn[4] = fb;
        rec.runner.step(recIn, recOut);
        dry = recOut[2];
        pbIn[0] = dry;
        pbIn[1] = pbIn[2] = pbIn[3] = pbIn[4] = 0;
        pbIn[5] = s * parts.b2;
        pb.runner.step(pbIn, pbOut);
        fb = pbOut[1];
    }
}

void Core::apply(const Setting& s) {
    setting = s;
    rec.load(buildRec(parts, s), circuitRate);
    pb.load(buildPb(parts, s), circuitRate);
}

double Core::recordStep(double in, double fbGrid, double& trs) noexcept {
    const double u[5] = {in, parts.b1, parts.b2, parts.b3, fbGrid};
    double y[3];
    rec.runner.step(u, y);
    trs = y[0];
    return y[2];
}

double Core::playbackStep() noexcept {
    const double u[6] = {dry, heads[0], heads[1], heads[2], heads[3], parts.b2};
    double y[2];
    pb.runner.step(u, y);
    fb = y[1];
    return y[0];
}

// Heads, record circuit, drum and playback circuit for one circuit-rate sample.
double Core::circuitStep(double in, double& peak) noexcept {
    if (drumOn)
        drum.read(heads.data());
    else
        heads = {};
    double trs;
    dry = recordStep(in, fb, trs);
    if (drumOn) drum.write(trs);
    peak = std::max(peak, std::fabs(trs));
    return playbackStep();
}

double Core::step(double x) noexcept {
    double buf[Oversampler::MAX_FACTOR];
    const int n = oversampling();
    oversampler.upsample(x * level, buf);
    double peak = 0;
    for (int k = 0; k < n; ++k) buf[k] = circuitStep(buf[k], peak);
    // Magic eye: record level against wire saturation, fast attack and slow release.
    const double e = peak / drum.sat;
    eye += (e - eye) * (e > eye ? eyeAttack : eyeRelease);
    return oversampler.downsample(buf) * outNorm / level;
}

bool Core::finite() const noexcept {
    if (!std::isfinite(fb) || !std::isfinite(dry) || !std::isfinite(eye)) return false;
    for (double h : heads)
        if (!std::isfinite(h)) return false;
    if (!allFinite(rec.runner.state.x) || !allFinite(rec.runner.state.vp) || !allFinite(pb.runner.state.x) ||
        !allFinite(pb.runner.state.vp))
        return false;
    const HostConv& c = hostConv;
    for (double v : c.convIn)
        if (!std::isfinite(v)) return false;
    for (double v : c.convOut)
        if (!std::isfinite(v)) return false;
    return filterFinite(c.outerDown) && filterFinite(c.innerDown) && filterFinite(c.outerUp) &&
           filterFinite(c.innerUp) && oversampler.finite();
}

void Core::recover() noexcept {
    restore(rec.runner.state.x, settled_.recX);
    restore(rec.runner.state.vp, settled_.recVp);
    restore(rec.runner.state.vpPrev, settled_.recVp);
    restore(rec.runner.state.ip, settled_.recIp);
    restore(pb.runner.state.x, settled_.pbX);
    restore(pb.runner.state.vp, settled_.pbVp);
    restore(pb.runner.state.vpPrev, settled_.pbVp);
    restore(pb.runner.state.ip, settled_.pbIp);
    hostConv = settled_.hostConv;
    oversampler = settled_.oversampler;
    fb = settled_.fb;
    dry = settled_.dry;
    heads = {};
    eye = 0;
    drum.clear();
}

}  // namespace korvel
