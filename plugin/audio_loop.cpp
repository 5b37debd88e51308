/*
 * Moves the engine toward the parameter store in small steps and runs host samples through it.
 * Each updateSettings call takes one glide step in pl.cur, hands the result to the core and
 * refreshes the drum and level values; settingsUnsettled tells whether another call has work to
 * do. hostSample converts between the host's rate and the core's when they differ.
 */
#include "plugin/audio_loop.h"

#include <cmath>

#include "plugin/setting_map.h"

namespace {

// On a knob range of 0 to 1, a full sweep takes about 100 updates.
constexpr double GLIDE_STEP = 0.01;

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

// Keeps a chunk near the time of 32 samples at 48 kHz, but never below 32 samples: 96000 gives 64,
// while 44100 would round to 29 and gives 32.
int updateChunkLength(double sampleRate) {
    const long n = std::lround(sampleRate * 32 / 48000);
    return n > 32 ? static_cast<int>(n) : 32;
}

// Takes the stored 0 to 10: 5 gives a wobble of 0.005 and a wear of 1.5e-5. Non-finite and
// negative values count as 0.
void setWobble(korvel::Core& core, double wobbleParam) {
    double w = wobbleParam / 10;
    if (!std::isfinite(w) || !(w > 0)) w = 0;
    if (w >= 1) w = 1;
    core.drum.wobble = 0.01 * w;
    core.drum.wear = 3e-5 * w;
}

bool settingsUnsettled(const Plugin& pl) {
    // Only the six gliding settings are compared; a change to mode, switches, speed, heads or
    // levels shows through dirty alone.
    return pl.dirty.load() || !sameContinuous(settingFromParams(pl.params), pl.cur);
}

void updateSettings(Plugin& pl) {
    // Cleared before the values are read: a change stored meanwhile raises the flag again and is
    // picked up by the next call.
    const bool wasDirty = pl.dirty.exchange(false);
    const korvel::Setting target = settingFromParams(pl.params);
    if (!wasDirty && sameContinuous(target, pl.cur)) return;

    bool changed = false;
    for (auto field : CONTINUOUS) {
        double& v = pl.cur.*field;
        const double t = target.*field;
        if (v == t) continue;
        // Landing on the target itself lets the exact comparison settle: 0.5 to 0.525 goes 0.51,
        // 0.52, 0.525.
        if (std::fabs(t - v) <= GLIDE_STEP)
            v = t;
        else
            v += t > v ? GLIDE_STEP : -GLIDE_STEP;
        changed = true;
    }
    // Mode and switches have no values in between, so they change at once while the knobs still
    // glide.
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

    const double mains = mainsHz(pl.params[P_MAINS].load());
    double v = pl.params[P_VARISPEED].load();
    v = korvel::clampVarispeed(v);
    // The value compared is the clamped one the core holds, so a setting beyond the limit does not
    // recompute the speed on every call.
    if (mains != core.mains || v != core.varispeed) {
        core.mains = mains;
        core.varispeed = v;
        core.drum.targetSpeed = korvel::drumSpeed(core.drum.nominal, mains, v);
    }
    setWobble(core, pl.params[P_WOBBLE].load());
    for (uint32_t k = 0; k < 4; ++k) core.drum.headTarget[k] = headUnits(pl.params[P_HEAD1 + k].load());
    core.level = pl.params[P_LEVEL].load() / 1000;
    pl.outGain = std::pow(10.0, pl.params[P_OUTPUT].load() / 20);
}

double hostSample(korvel::Core& core, double x) noexcept {
    korvel::HostConv& c = core.hostConv;
    const int R = core.hostDecim;
    if (R == 1) return core.step(x);
    // A sample leaves one conversion block after it entered, plus the filters' delay.
    const double y = c.convOut[c.convPos];
    // The old output was taken first, because the call that fills the block overwrites convOut.
    c.convIn[c.convPos] = x;
    if (++c.convPos < R) return y;
    c.convPos = 0;
    // Two host samples make one core step, whose result becomes two samples again.
    if (R == 2) {
        const double e = core.step(c.outerDown.run(c.convIn[0], c.convIn[1]));
        c.outerUp.run(e, c.convOut[0], c.convOut[1]);
    } else {
        // Four host samples become two, then one core step, and widen again in reverse order. Each
        // filter is run in time order, a before b and u0 before u1.
        const double a = c.outerDown.run(c.convIn[0], c.convIn[1]);
        const double b = c.outerDown.run(c.convIn[2], c.convIn[3]);
        const double e = core.step(c.innerDown.run(a, b));
        double u0, u1;
        c.innerUp.run(e, u0, u1);
        c.outerUp.run(u0, c.convOut[0], c.convOut[1]);
        c.outerUp.run(u1, c.convOut[2], c.convOut[3]);
    }
    return y;
}
