#include "plugin/activation.h"

#include <algorithm>
#include <cmath>

#include "plugin/audio_loop.h"
#include "plugin/setting_map.h"

void releaseEngine(Plugin& pl) { pl.core.reset(); }

bool pl_activate(const clap_plugin_t* plugin, double rate, uint32_t, uint32_t maxFrames) {
    Plugin& pl = self(plugin);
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
        const double mains = mainsHz(pl.params[P_MAINS].load());
        core.init(rate, pl.cur, mains, pl.params[P_LEVEL].load() / 1000, pl.params[P_VARISPEED].load());
        // The heads start where the parameters put them, without a glide.
        core.placeHeads(headPositions(pl.params));
        core.setWobble(pl.params[P_WOBBLE].load() / 10);
        core.setKnobFade(updateChunkLength(rate));
        pl.level.setRate(rate);
        pl.outGain.setRate(rate);
        startSmoothers(pl);
        const size_t frames = std::min(maxFrames, MAX_PREALLOCATED_FRAMES) + size_t{16};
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

void pl_deactivate(const clap_plugin_t* plugin) {
    Plugin& pl = self(plugin);
    pl.active.store(false);
    releaseEngine(pl);
}

void pl_destroy(const clap_plugin_t* plugin) {
    Plugin* pl = &self(plugin);
    // The editor first: it gives the host's timer back and closes its window and display.
    pl->editor.reset();
    releaseEngine(*pl);
    delete pl;
}
