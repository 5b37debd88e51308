#include "instance/activation.h"

#include <algorithm>
#include <cmath>

#include "instance/audio_loop.h"
#include "instance/setting_map.h"

void releaseEngine(Instance& inst) { inst.core.reset(); }

uint32_t pieceFrames(double rate) {
    const uint32_t chunk = static_cast<uint32_t>(updateChunkLength(rate));
    return chunk * std::max<uint32_t>(1, PIECE_FRAMES / chunk);
}

bool activate(Instance& pl, double rate) {
    pl.sampleRate = rate;
    // Whatever happens below, the engine that was running is gone: a failed activation leaves
    // the instance inactive, not showing the old engine's figures.
    pl.active.store(false);
    releaseEngine(pl);
    // A rate that is no rate cannot size a drum or a filter, and an absurd one would size them
    // for minutes and gigabytes: it fails here, before anything is allocated.
    if (!(rate > 0) || !std::isfinite(rate) || rate > MAX_HOST_RATE) return false;
    try {
        pl.cur = settingFromParams(pl.params);
        pl.core = std::make_unique<korvel::Core>();
        korvel::Core& core = *pl.core;
        core.quality = pl.offline.load() ? korvel::Core::Quality::Render : korvel::Core::Quality::RealTime;
        const DrumParams drum = drumFromParams(pl.params);
        core.init(rate, pl.cur, drum.mainsHz, levelVolts(pl.params), drum.varispeed);
        // The heads start where the parameters put them, without a glide.
        core.placeHeads(drum.heads);
        core.setWobble(drum.wobble);
        core.setKnobGlide(updateChunkLength(rate));
        pl.level.setRate(rate);
        pl.outGain.setRate(rate);
        startSmoothers(pl);
        const size_t frames = pieceFrames(rate);
        pl.inBuf.assign(frames, 0.0f);
        pl.outBuf.assign(frames, 0.0f);
    } catch (...) {
        releaseEngine(pl);
        return false;
    }
    pl.resetReq.store(true);
    pl.active.store(true);
    return true;
}

void deactivate(Instance& inst) {
    inst.active.store(false);
    releaseEngine(inst);
}
