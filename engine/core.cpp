#include "engine/core.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "engine/calibration.h"

namespace korvel {
namespace {

constexpr double MIN_CIRCUIT_RATE = 88000;
// A render runs the circuits at 176 kHz or more and the record circuit at twice that. A
// record amplifier driven hard by a 15 kHz tone makes harmonics up to the twentieth and
// beyond; at these rates they neither fold in the record circuit nor reach the saturation
// folded by the decimation to the drum rate.
constexpr double RENDER_MIN_CIRCUIT_RATE = 176000;
constexpr int RENDER_RECORD_STAGES = 1;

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
    chooseRates(hostRate);
    level = lvl;
    mains = mainsHz;
    varispeed = clampVarispeed(speedFactor);
    // Silent from here on: settling and calibration run the circuits with the drum stopped.
    drum.setup(circuitRate, mains, varispeed);
    heads = {};

    // Warm-up and calibration use the factory trimmer: the levels never depend on the dry setting.
    Setting factory = given;
    factory.dry = parts.dryDefault;
    start(warmUp(parts, factory), factory);
    settle();
    const Calibration calibration = calibrate(recordCircuit, playbackCircuit, drum.recLpHz);
    drum.setLevels(calibration.drum);
    outNorm = calibration.outNorm;

    eyeAttack = 1 - std::exp(-1 / (0.01 * rate));
    eyeRelease = 1 - std::exp(-1 / (0.1 * rate));
    eye = 0;
    if (!(given.dry == parts.dryDefault)) apply(given);

    // The snapshot holds companion currents, whatever basis the circuits run on.
    for (Circuit* c : {&recordCircuit, &playbackCircuit}) c->runner.modal.leave(c->runner.state.x);
    settled_ = {recordCircuit.runner.state.x,
                recordCircuit.runner.state.vp,
                recordCircuit.runner.state.ip,
                playbackCircuit.runner.state.x,
                playbackCircuit.runner.state.vp,
                playbackCircuit.runner.state.ip,
                hostConverter,
                oversampler,
                recordOversampler,
                feedbackGrid,
                dry};
}

void Core::chooseRates(double hostRate) {
    // The engine runs at a half or a quarter of a high host rate, and the circuits with the
    // drum at the smallest power-of-two multiple of it that reaches 88 kHz.
    hostConverter = HostRateConverter{};
    hostConverter.factor = HostRateConverter::factorFor(hostRate);
    const double engineRate = hostRate / hostConverter.factor;
    oversampler = Oversampler{};
    const bool render = quality == Quality::Render;
    oversampler.stages = Oversampler::stagesFor(engineRate, render ? RENDER_MIN_CIRCUIT_RATE : MIN_CIRCUIT_RATE);
    recordOversampler = RecordOversampler{};
    recordOversampler.setStages(render ? RENDER_RECORD_STAGES : 0);
    // Host samples by which the conversions delay the output: the half-band pairs around the
    // engine at high host rates, and the stages up to the circuits and on to the record
    // circuit, one cascade.
    const int stages = oversampler.stages + recordOversampler.stages();
    latency = hostConverter.latency() + int(std::lround(hostConverter.factor * Oversampler::delay(stages)));
    rate = engineRate;
    circuitRate = oversampling() * engineRate;
    recordRate = circuitRate * recordOversampler.factor();
}

void Core::start(const WarmCircuits& warm, const Setting& s) {
    for (Circuit* c : {&recordCircuit, &playbackCircuit}) {
        c->fresh();
        c->runner.options.modalForm = true;
    }
    setting = s;
    if (!playbackTriodes.foundFor(parts)) playbackTriodes = linearTriodes(parts);
    if (!recordCircuit.load(buildRecordCircuit(parts, s), recordRate) ||
        !playbackCircuit.load(buildPlaybackCircuit(parts, playbackTriodes, s), circuitRate))
        throw std::runtime_error("circuit does not compile");
    takeOperatingPoint(recordCircuit, warm.record, warm.recordInputs(parts));
    takeOperatingPoint(playbackCircuit, warm.playback, warm.playbackInputs(parts));
    feedbackGrid = warm.feedbackGrid;
    dry = warm.dry;
}

void Core::settle() noexcept {
    oversampler.clear();
    recordOversampler.clear();
    drumOn = false;
    const long samples = static_cast<long>(0.05 * rate);
    for (long i = 0; i < samples; ++i) step(0);
    drumOn = true;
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
    // The record circuit may run faster than the playback circuit: its knobs glide as long.
    recordCircuit.follow(s, knobGlide * recordOversampler.factor());
    playbackCircuit.follow(s, knobGlide);
}

double Core::recordStep(double in, double grid, double& headCurrent) noexcept {
    const double u[5] = {in, parts.b1, parts.b2, parts.b3, grid};
    double y[3];
    recordCircuit.step(u, y);
    headCurrent = y[0];
    return y[2];
}

double Core::playbackStep() noexcept {
    const double u[6] = {dry, heads[0], heads[1], heads[2], heads[3], parts.b2};
    double y[2];
    playbackCircuit.step(u, y);
    feedbackGrid = y[1];
    return y[0];
}

double Core::recordSide(double in, double grid, double& headCurrent) noexcept {
    return recordOversampler.run(in, grid, headCurrent,
                                 [this](double a, double g, double& head) noexcept { return recordStep(a, g, head); });
}

// Heads, record circuit, drum and playback circuit for one circuit-rate sample.
double Core::circuitStep(double in, double& peak) noexcept {
    if (drumOn)
        drum.read(heads.data());
    else
        heads = {};
    double headCurrent;
    dry = recordSide(in, feedbackGrid, headCurrent);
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
    if (!allFinite(recordCircuit.runner.state.x) || !allFinite(recordCircuit.runner.state.vp) ||
        !allFinite(playbackCircuit.runner.state.x) || !allFinite(playbackCircuit.runner.state.vp))
        return false;
    return hostConverter.finite() && oversampler.finite() && recordOversampler.finite();
}

void Core::recover() noexcept {
    for (Circuit* c : {&recordCircuit, &playbackCircuit}) c->runner.modal.leave(c->runner.state.x);
    restore(recordCircuit.runner.state.x, settled_.recordX);
    restore(recordCircuit.runner.state.vp, settled_.recordVp);
    restore(recordCircuit.runner.state.vpPrev, settled_.recordVp);
    restore(recordCircuit.runner.state.ip, settled_.recordIp);
    restore(playbackCircuit.runner.state.x, settled_.playbackX);
    restore(playbackCircuit.runner.state.vp, settled_.playbackVp);
    restore(playbackCircuit.runner.state.vpPrev, settled_.playbackVp);
    restore(playbackCircuit.runner.state.ip, settled_.playbackIp);
    hostConverter = settled_.hostConverter;
    oversampler = settled_.oversampler;
    recordOversampler = settled_.recordOversampler;
    feedbackGrid = settled_.feedbackGrid;
    dry = settled_.dry;
    heads = {};
    eye = 0;
    drum.clear();
}

}  // namespace korvel
