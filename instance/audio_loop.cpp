#include "instance/audio_loop.h"

#include <algorithm>
#include <cmath>

#include "instance/setting_map.h"

namespace {

constexpr double GLIDE_STEP = 0.01;
// Dry and Volume are heard directly on the signal: each of their steps is faded in by the
// engine, and they ease towards the target by a quarter of the distance per chunk (at least
// EASED_MIN_STEP, at most GLIDE_STEP), so a host's block-wise ramp becomes many small steps
// spread over the block instead of one 0.01 step at its start.
constexpr double EASED_FRACTION = 0.25;
constexpr double EASED_MIN_STEP = 0.003;

// The six continuous settings in glide order.
constexpr double korvel::Setting::*CONTINUOUS[] = {
    &korvel::Setting::input, &korvel::Setting::swell,  &korvel::Setting::volume,
    &korvel::Setting::bass,  &korvel::Setting::treble, &korvel::Setting::dry,
};

// Unordered comparisons count as different, so a NaN never looks settled.
bool sameContinuous(const korvel::Setting& a, const korvel::Setting& b) {
    for (auto field : CONTINUOUS)
        if (!(a.*field == b.*field)) return false;
    return true;
}

}  // namespace

int updateChunkLength(double sampleRate) {
    const long n = std::lround(sampleRate * 32 / 48000);
    return n > 32 ? static_cast<int>(n) : 32;
}

bool settingsUnsettled(const Instance& pl) {
    return pl.dirty.load() || !sameContinuous(settingFromParams(pl.params), pl.cur);
}

void updateSettings(Instance& pl) {
    const bool wasDirty = pl.dirty.exchange(false);
    const korvel::Setting target = settingFromParams(pl.params);
    if (!wasDirty && sameContinuous(target, pl.cur)) return;

    bool changed = false;
    for (auto field : CONTINUOUS) {
        double& v = pl.cur.*field;
        const double t = target.*field;
        if (v == t) continue;
        const double distance = std::fabs(t - v);
        const bool eased = field == &korvel::Setting::dry || field == &korvel::Setting::volume;
        const double step =
            std::min(eased ? std::max(distance * EASED_FRACTION, EASED_MIN_STEP) : GLIDE_STEP, GLIDE_STEP);
        if (distance <= step)
            v = t;
        else
            v += t > v ? step : -step;
        changed = true;
    }
    if (pl.cur.mode != target.mode) {
        pl.cur.mode = target.mode;
        changed = true;
    }
    for (int k = 0; k < 4; ++k) {
        if (pl.cur.play[k] != target.play[k] || pl.cur.feedback[k] != target.feedback[k]) changed = true;
        pl.cur.play[k] = target.play[k];
        pl.cur.feedback[k] = target.feedback[k];
    }
    korvel::Core& core = *pl.core;
    if (changed) core.apply(pl.cur);

    const DrumParams drum = drumFromParams(pl.params);
    core.setDrumSpeed(drum.mainsHz, drum.varispeed);
    core.setWobble(drum.wobble);
    core.setHeadTargets(drum.heads);
    pl.level.setTarget(levelVolts(pl.params));
    pl.outGain.setTarget(outputGain(pl.params));
}

void startSmoothers(Instance& pl) {
    pl.level.jump(levelVolts(pl.params));
    pl.outGain.jump(outputGain(pl.params));
    pl.core->setLevel(pl.level.value());
}
