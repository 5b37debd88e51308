#include "instance/block.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "instance/audio_loop.h"

namespace {

constexpr float INPUT_SILENCE = 1e-6f;
constexpr double OUTPUT_SILENCE = 3e-4;
constexpr double INPUT_LIMIT = 64;

template <class T>
float mixFrame(T* const* channels, uint32_t n, uint32_t i) {
    double sum = 0;
    for (uint32_t c = 0; c < n; ++c)
        if (channels[c]) sum += channels[c][i];
    const double m = sum / (n ? n : 1);
    // Upstream plug-ins do emit NaN and infinity; one such sample would poison the circuits.
    if (!std::isfinite(m)) return 0.0f;
    // Kilovolts on the input grid stall the triode Newton solves at several times the real-time
    // budget and blow the output up; +36 dBFS is far beyond any overload of a signal chain.
    return static_cast<float>(std::clamp(m, -INPUT_LIMIT, INPUT_LIMIT));
}

// Mean of the input channels over frames [from, from + n), into mono where given; returns the
// peak of the mean.
float downmix(const Channels& in, uint32_t from, uint32_t n, float* mono) {
    float peak = 0;
    for (uint32_t k = 0; k < n; ++k) {
        float m = 0;
        if (in.data32)
            m = mixFrame(in.data32, in.count, from + k);
        else if (in.data64)
            m = mixFrame(in.data64, in.count, from + k);
        if (mono) mono[k] = m;
        peak = std::max(peak, std::fabs(m));
    }
    return peak;
}

void writeOutput(const Channels& out, uint32_t from, uint32_t n, const float* mono) {
    for (uint32_t c = 0; c < out.count; ++c) {
        if (out.data32) {
            if (out.data32[c]) std::copy(mono, mono + n, out.data32[c] + from);
        } else if (out.data64) {
            if (out.data64[c]) std::copy(mono, mono + n, out.data64[c] + from);
        }
    }
}

// Runs the engine over one piece of a block, in inBuf and outBuf; returns the output peak.
double runPiece(Instance& pl, uint32_t frames) {
    korvel::Core& core = *pl.core;
    const uint32_t chunk = static_cast<uint32_t>(updateChunkLength(pl.sampleRate));
    double peak = 0;
    for (uint32_t start = 0; start < frames; start += chunk) {
        updateSettings(pl);
        const uint32_t end = std::min(start + chunk, frames);
        for (uint32_t i = start; i < end; ++i) {
            if (!pl.level.settled()) core.setLevel(pl.level.next());
            const double v = core.hostStep(pl.inBuf[i]) * pl.outGain.next();
            // Single precision overflows before double does: the host never gets infinity.
            const float f = static_cast<float>(v);
            if (std::isfinite(f)) {
                pl.outBuf[i] = f;
                peak = std::max(peak, std::fabs(v));
            } else {
                pl.outBuf[i] = 0;
            }
        }
    }
    if (!core.finite()) core.recover();
    return peak;
}

bool runEngine(Instance& pl, const Channels& in, const Channels& out, uint32_t frames) {
    korvel::Core& core = *pl.core;
    if (pl.resetReq.exchange(false)) {
        core.drum.clear();
        startSmoothers(pl);
        pl.silentSamples = 0;
        pl.idle.store(false);
    }
    if (pl.idle.load()) {
        if (downmix(in, 0, frames, nullptr) < INPUT_SILENCE && !settingsUnsettled(pl)) {
            pl.eyeLevel.store(0);
            return false;
        }
        pl.idle.store(false);
        pl.silentSamples = 0;
    }

    // A block of any length runs in pieces of the buffers' size, each a whole number of
    // update chunks, so the sound does not depend on where the pieces join.
    const int64_t t0 = monotonicNs();
    float inPeak = 0;
    double outPeak = 0;
    const uint32_t piece = static_cast<uint32_t>(pl.inBuf.size());
    for (uint32_t from = 0, n = 0; from < frames; from += n) {
        n = std::min(piece, frames - from);
        inPeak = std::max(inPeak, downmix(in, from, n, pl.inBuf.data()));
        outPeak = std::max(outPeak, runPiece(pl, n));
        writeOutput(out, from, n, pl.outBuf.data());
    }
    pl.eyeLevel.store(core.eye);
    const int64_t t1 = monotonicNs();
    const double load = ((t1 - t0) / 1e9) / (frames / pl.sampleRate);
    pl.cpuLoad.store(0.9 * pl.cpuLoad.load() + 0.1 * load);
    pl.lastBlockNs.store(t1);

    if (inPeak < INPUT_SILENCE && outPeak < OUTPUT_SILENCE)
        pl.silentSamples += frames;
    else
        pl.silentSamples = 0;
    const auto bypassAfter = static_cast<int64_t>((core.drum.revTime + 2.0) * pl.sampleRate);
    if (pl.silentSamples >= bypassAfter && !pl.idle.load()) {
        pl.idle.store(true);
        pl.cpuLoad.store(0);
        core.drum.clear();
    }
    return true;
}

}  // namespace

DenormalGuard::DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
DenormalGuard::~DenormalGuard() { _mm_setcsr(saved_); }

void zeroChannels(const Channels& out, uint32_t frames) {
    for (uint32_t c = 0; c < out.count; ++c) {
        if (out.data32) {
            if (out.data32[c]) std::fill_n(out.data32[c], frames, 0.0f);
        } else if (out.data64) {
            if (out.data64[c]) std::fill_n(out.data64[c], frames, 0.0);
        }
    }
}

bool runBlock(Instance& inst, const Channels& in, const Channels& out, uint32_t frames) noexcept {
    DenormalGuard fpMode;
    if (!inst.active.load() || !inst.core) return false;
    if (frames == 0) return true;
    try {
        return runEngine(inst, in, out, frames);
    } catch (...) {
        inst.silencedBlocks.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
}
