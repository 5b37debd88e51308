#include "engine/core.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "dk/ac.h"

namespace korvel {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double WARM_RATE = 8000;
constexpr double MIN_CIRCUIT_RATE = 88000;

// Carries a warmed-up operating point over to a system compiled at another rate: each
// capacitor's trapezoidal state is -gC * v across it; inductor states start at 0.
void transferOperatingPoint(Circuit& now, const Circuit& warm, const std::vector<double>& u) {
    const std::vector<double> V = dk::nodeVoltages(warm.net, WARM_RATE, warm.runner.x, u, warm.runner.ip);
    std::vector<double>& x = now.runner.x;
    std::fill(x.begin(), x.end(), 0.0);
    const size_t caps = std::min({now.net.cs.size(), now.runner.sys.gC.size(), x.size()});
    for (size_t j = 0; j < caps; ++j) {
        const dk::Net::R2& c = now.net.cs[j];
        x[j] = -now.runner.sys.gC[j] * (V[c.a] - V[c.b]);
    }
    if (warm.runner.vp.size() == now.runner.vp.size()) {
        now.runner.vp = warm.runner.vp;
        now.runner.vpPrev = warm.runner.vp;
    }
}

bool allFinite(const std::vector<double>& v) noexcept {
    for (double a : v)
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
    hostConverter = HostRateConverter{};
    hostConverter.factor = HostRateConverter::factorFor(hostRate);
    const double engineRate = hostRate / hostConverter.factor;
    oversampler = Oversampler{};
    oversampler.stages = Oversampler::stagesFor(engineRate, MIN_CIRCUIT_RATE);
    // Host samples by which the conversions delay the output: the half-band pairs around the
    // engine at high host rates (the circuits then need no oversampling), or the stages.
    latency = hostConverter.factor > 1 ? hostConverter.latency() : oversampler.latency();
    const int os = oversampling();

    level = lvl;
    mains = mainsHz;
    varispeed = clampVarispeed(speedFactor);
    drum.setup(os * engineRate, mains, varispeed);
    heads = {};
    feedbackGrid = 0;
    dry = 0;

    // Warm-up at a low rate with the supplies ramped up, calibrated with the factory trimmer.
    Setting warm = given;
    warm.dry = parts.dryDefault;
    rate = circuitRate = WARM_RATE;
    recordCircuit.fresh();
    playbackCircuit.fresh();
    apply(warm);
    if (!recordCircuit.runner.sys.ready || !playbackCircuit.runner.sys.ready)
        throw std::runtime_error("circuit does not compile");
    warmUp();
    const Circuit recordWarm = recordCircuit;
    const Circuit playbackWarm = playbackCircuit;

    rate = engineRate;
    circuitRate = os * engineRate;
    recordCircuit.fresh();
    playbackCircuit.fresh();
    apply(warm);
    if (!recordCircuit.runner.sys.ready || !playbackCircuit.runner.sys.ready)
        throw std::runtime_error("circuit does not compile");
    transferOperatingPoint(recordCircuit, recordWarm, {0, parts.b1, parts.b2, parts.b3, feedbackGrid});
    transferOperatingPoint(playbackCircuit, playbackWarm, {dry, 0, 0, 0, 0, parts.b2});

    oversampler.clear();
    drumOn = false;
    const long settle = static_cast<long>(0.05 * rate);
    for (long i = 0; i < settle; ++i) step(0);
    drumOn = true;

    // Calibration at 1 kHz on the settled operating point.
    const auto Rt = recordCircuit.response(1000, 0, "trs");
    const auto Rp = recordCircuit.response(1000, 0, "p6");
    const auto Rh = playbackCircuit.response(1000, 1, "h0");
    headRatio = std::abs(Rt / Rp);
    const double G = std::sqrt((1000 / drum.recLpHz) * (1000 / drum.recLpHz) + 1);
    drum.sat = 4.242640687119286 * headRatio;  // head current of 3 V rms at the record plate
    drum.hiss = 4e-5 * drum.sat;
    // A head's preamplified signal is half the record-plate signal at nominal speed.
    drum.playbackGain = 0.5 * G / (2 * PI * 1000 * std::abs(Rh) * headRatio);
    const auto Ro = playbackCircuit.response(1000, 0, "out");
    const auto Rd = recordCircuit.response(1000, 0, "dry");
    outNorm = 1 / std::abs(Ro * Rd);  // unity dry gain from input to output
    drum.clear();

    eyeAttack = 1 - std::exp(-1 / (0.01 * rate));
    eyeRelease = 1 - std::exp(-1 / (0.1 * rate));
    eye = 0;
    if (!(given.dry == parts.dryDefault)) apply(given);

    settled_ = {recordCircuit.runner.x,
                recordCircuit.runner.vp,
                recordCircuit.runner.ip,
                playbackCircuit.runner.x,
                playbackCircuit.runner.vp,
                playbackCircuit.runner.ip,
                hostConverter,
                oversampler,
                feedbackGrid,
                dry};
}

void Core::warmUp() {
    const long total = static_cast<long>(4 * WARM_RATE);
    const long ramp = std::min(static_cast<long>(0.2 * WARM_RATE), total);
    double recordIn[5], recordOut[3], playbackIn[6], playbackOut[2];
    for (long i = 0; i < total; ++i) {
        const double s = i < ramp ? static_cast<double>(i) / ramp : 1.0;
        recordIn[0] = 0;
        recordIn[1] = s * parts.b1;
        recordIn[2] = s * parts.b2;
        recordIn[3] = s * parts.b3;
        recordIn[4] = feedbackGrid;
        recordCircuit.runner.step(recordIn, recordOut);
        dry = recordOut[2];
        playbackIn[0] = dry;
        playbackIn[1] = playbackIn[2] = playbackIn[3] = playbackIn[4] = 0;
        playbackIn[5] = s * parts.b2;
        playbackCircuit.runner.step(playbackIn, playbackOut);
        feedbackGrid = playbackOut[1];
    }
}

void Core::setDrumSpeed(double mainsHz, double speedFactor) noexcept {
    const double v = clampVarispeed(speedFactor);
    if (mainsHz == mains && v == varispeed) return;
    mains = mainsHz;
    varispeed = v;
    drum.setSpeed(mainsHz, v);
}

void Core::apply(const Setting& s) {
    setting = s;
    recordCircuit.load(buildRecordCircuit(parts, s), circuitRate);
    playbackCircuit.load(buildPlaybackCircuit(parts, s), circuitRate);
}

double Core::recordStep(double in, double grid, double& headCurrent) noexcept {
    const double u[5] = {in, parts.b1, parts.b2, parts.b3, grid};
    double y[3];
    recordCircuit.runner.step(u, y);
    headCurrent = y[0];
    return y[2];
}

double Core::playbackStep() noexcept {
    const double u[6] = {dry, heads[0], heads[1], heads[2], heads[3], parts.b2};
    double y[2];
    playbackCircuit.runner.step(u, y);
    feedbackGrid = y[1];
    return y[0];
}

// Heads, record circuit, drum and playback circuit for one circuit-rate sample.
double Core::circuitStep(double in, double& peak) noexcept {
    if (drumOn)
        drum.read(heads.data());
    else
        heads = {};
    double headCurrent;
    dry = recordStep(in, feedbackGrid, headCurrent);
    if (drumOn) drum.write(headCurrent);
    peak = std::max(peak, std::fabs(headCurrent));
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

double Core::hostStep(double x) noexcept {
    return hostConverter.run(x, [this](double e) noexcept { return step(e); });
}

bool Core::finite() const noexcept {
    if (!std::isfinite(feedbackGrid) || !std::isfinite(dry) || !std::isfinite(eye)) return false;
    for (double h : heads)
        if (!std::isfinite(h)) return false;
    if (!allFinite(recordCircuit.runner.x) || !allFinite(recordCircuit.runner.vp) ||
        !allFinite(playbackCircuit.runner.x) || !allFinite(playbackCircuit.runner.vp))
        return false;
    return hostConverter.finite() && oversampler.finite();
}

void Core::recover() noexcept {
    restore(recordCircuit.runner.x, settled_.recordX);
    restore(recordCircuit.runner.vp, settled_.recordVp);
    restore(recordCircuit.runner.vpPrev, settled_.recordVp);
    restore(recordCircuit.runner.ip, settled_.recordIp);
    restore(playbackCircuit.runner.x, settled_.playbackX);
    restore(playbackCircuit.runner.vp, settled_.playbackVp);
    restore(playbackCircuit.runner.vpPrev, settled_.playbackVp);
    restore(playbackCircuit.runner.ip, settled_.playbackIp);
    hostConverter = settled_.hostConverter;
    oversampler = settled_.oversampler;
    feedbackGrid = settled_.feedbackGrid;
    dry = settled_.dry;
    heads = {};
    eye = 0;
    drum.clear();
}

}  // namespace korvel
