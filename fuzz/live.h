// Activated instances the process and events targets keep for the whole run: one per rate,
// activated the first time an input asks for that rate and never again. Before every input
// an instance is put back exactly as activation left it, so an input that breaks a property
// breaks it alone, and the corpus replays in any order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "plugin/activation.h"

namespace fuzz {

inline constexpr double RATES[] = {22050, 44100, 48000, 96000, 192000};
inline constexpr size_t RATE_COUNT = std::size(RATES);
// What activation announces as the largest block; longer blocks run in pieces all the same.
inline constexpr uint32_t ANNOUNCED_FRAMES = 512;

class Live {
public:
    explicit Live(double rate) : inst_(&FACTORY, host_) {
        p_ = inst_.plugin;
        if (!p_ || !p_->activate(p_, rate, 1, ANNOUNCED_FRAMES) || !p_->start_processing(p_)) std::abort();
        Plugin& pl = plugin();
        // The wire is silent after activation; the restore relies on that to clear only
        // the stretch an input wrote.
        FUZZ_CHECK(wireSilent());
        clean_ = *pl.core;
        for (auto ring : RINGS) (clean_.drum.*ring) = {};
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) params_[i] = pl.params[i].load();
        cur_ = pl.cur;
        outGain_ = pl.outGain;
        level_ = pl.level;
        dirty_ = pl.dirty.load();
        inChannels_ = pl.inChannels.load();
        outChannels_ = pl.outChannels.load();
        frames_ = pl.inBuf.size();
    }

    Plugin& plugin() const { return self(p_); }

    // The instance as activation and start left it: parameters, glided setting, engine,
    // editor queue, idle detection and processing started. The drum comes back silent, so the
    // first block does not clear megabytes of wire again as reset would.
    const clap_plugin_t* fresh() {
        Plugin& pl = plugin();
        if (!started_) p_->start_processing(p_);
        started_ = true;
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) pl.params[i].store(params_[i]);
        restoreEngine(*pl.core);
        pl.cur = cur_;
        pl.outGain = outGain_;
        pl.level = level_;
        pl.dirty.store(dirty_);
        pl.resetReq.store(false);
        pl.silentSamples = 0;
        pl.idle.store(false);
        pl.cpuLoad.store(0);
        pl.eyeLevel.store(0);
        pl.inChannels.store(inChannels_);
        pl.outChannels.store(outChannels_);
        pl.inBuf.resize(frames_);
        pl.outBuf.resize(frames_);
        dropEditorEvents(pl);
        return p_;
    }

    bool wireSilent() const {
        const korvel::Drum& d = plugin().core->drum;
        for (auto ring : WIRE)
            if (!std::all_of((d.*ring).begin(), (d.*ring).end(), [](float v) { return v == 0.0f; })) return false;
        return true;
    }

    // A process call, counted: the restore clears as much wire as the calls can have written.
    clap_process_status process(const clap_process_t& proc) {
        written_ += size_t{proc.frames_count} * plugin().core->oversampling() + 1;
        return p_->process(p_, &proc);
    }
    void stop() {
        if (started_) p_->stop_processing(p_);
        started_ = false;
    }
    void start() {
        if (!started_) p_->start_processing(p_);
        started_ = true;
    }
    bool started() const { return started_; }

private:
    // The wire's two rings, a whole revolution long; its short records of the last few
    // milliseconds (headCopy, wearTrack) come back with the rest of the engine.
    static constexpr std::vector<float> korvel::Drum::*RINGS[] = {&korvel::Drum::mag, &korvel::Drum::head};
    static constexpr std::vector<float> korvel::Drum::*WIRE[] = {&korvel::Drum::mag, &korvel::Drum::head,
                                                                 &korvel::Drum::headCopy, &korvel::Drum::wearTrack};

    // Everything but the wire is copied back whole (a few hundred kilobytes at most); of the
    // wire's rings, megabytes each, only the stretch from the clean write position on that the
    // counted calls can have reached (the wear blur reaches blurHalf behind it) is zeroed.
    void restoreEngine(korvel::Core& core) {
        std::vector<float> rings[std::size(RINGS)];
        for (size_t k = 0; k < std::size(RINGS); ++k) rings[k].swap(core.drum.*RINGS[k]);
        core = clean_;
        const int len = core.drum.len;
        const size_t span = written_ + core.drum.blurHalf + 2;
        for (size_t k = 0; k < std::size(RINGS); ++k) {
            std::vector<float>& r = rings[k];
            if (span >= static_cast<size_t>(len)) {
                std::fill(r.begin(), r.end(), 0.0f);
            } else {
                const int from = ((core.drum.pos - core.drum.blurHalf - 1) % len + len) % len;
                const size_t first = std::min(span, static_cast<size_t>(len - from));
                std::fill_n(r.begin() + from, first, 0.0f);
                std::fill_n(r.begin(), span - first, 0.0f);
            }
            r.swap(core.drum.*RINGS[k]);
        }
        written_ = 0;
    }

    host::Host host_;
    host::Instance inst_;
    const clap_plugin_t* p_ = nullptr;
    bool started_ = true;
    size_t written_ = 0;  // circuit samples the calls since the last restore may have run
    korvel::Core clean_;  // the engine after activation, without the wire's rings
    double params_[PARAM_COUNT];
    korvel::Setting cur_;
    Smoother outGain_, level_;
    bool dirty_ = true;
    uint32_t inChannels_ = 2, outChannels_ = 2;
    size_t frames_ = 0;
};

// The instance of RATES[index % RATE_COUNT], made and activated on first use.
inline Live& live(size_t index) {
    static std::unique_ptr<Live> pool[RATE_COUNT];
    std::unique_ptr<Live>& slot = pool[index % RATE_COUNT];
    if (!slot) slot = std::make_unique<Live>(RATES[index % RATE_COUNT]);
    return *slot;
}

}  // namespace fuzz
