// What the reliability tests share: an in-process instance whose record they can read,
// audio buffers in every layout a host may hand over, and the checks on every sample.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "plugin/entry.h"
#include "plugin/plugin.h"
#include "tools/host/host.h"

namespace rel {

// An instance made by the factory of this process, not of the loaded .clap.
struct InProc {
    host::Host host;
    const clap_plugin_t* p = FACTORY.create_plugin(&FACTORY, &host.clap, DESC.id);

    InProc() { p->init(p); }
    ~InProc() { p->destroy(p); }
    InProc(const InProc&) = delete;
    InProc& operator=(const InProc&) = delete;

    Plugin& pl() const { return self(p); }
    template <class T>
    const T* ext(const char* id) const {
        return static_cast<const T*>(p->get_extension(p, id));
    }
};

// The buffers of one main input and one main output port: 32- or 64-bit, one or two
// channels each, and in place (the output channels are the input's memory) or not.
struct Buffers {
    Buffers(uint32_t chIn, uint32_t chOut, uint32_t frames, bool is64, bool inPlace) : is64(is64), inPlace(inPlace) {
        const uint32_t total = inPlace ? std::max(chIn, chOut) : chIn + chOut;
        f32.assign(is64 ? 0 : total, std::vector<float>(frames));
        f64.assign(is64 ? total : 0, std::vector<double>(frames));
        for (uint32_t c = 0; c < total; ++c) {
            if (is64)
                p64.push_back(f64[c].data());
            else
                p32.push_back(f32[c].data());
        }
        const uint32_t outFirst = inPlace ? 0 : chIn;
        in.channel_count = chIn;
        out.channel_count = chOut;
        if (is64) {
            in.data64 = p64.data();
            out.data64 = p64.data() + outFirst;
        } else {
            in.data32 = p32.data();
            out.data32 = p32.data() + outFirst;
        }
    }

    double get(const clap_audio_buffer_t& b, uint32_t c, uint32_t i) const {
        return is64 ? b.data64[c][i] : b.data32[c][i];
    }
    void put(const clap_audio_buffer_t& b, uint32_t c, uint32_t i, double v) {
        if (is64)
            b.data64[c][i] = v;
        else
            b.data32[c][i] = static_cast<float>(v);
    }

    bool is64, inPlace;
    std::vector<std::vector<float>> f32;
    std::vector<std::vector<double>> f64;
    std::vector<float*> p32;
    std::vector<double*> p64;
    clap_audio_buffer_t in{}, out{};
};

// A sample a host can use as it is: a number, and not one of the subnormals that send
// the next plug-in in the chain down the slow path.
inline bool usable(double v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }
inline bool usable(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }

// A process call over the given ports and event lists, with no transport.
inline clap_process_status processBlock(const clap_plugin_t* p, uint32_t frames, Buffers& b,
                                        const clap_input_events_t* in = nullptr,
                                        const clap_output_events_t* out = nullptr, int64_t steadyTime = -1) {
    clap_process_t proc{};
    proc.steady_time = steadyTime;
    proc.frames_count = frames;
    proc.transport = nullptr;
    proc.audio_inputs = &b.in;
    proc.audio_outputs = &b.out;
    proc.audio_inputs_count = proc.audio_outputs_count = 1;
    proc.in_events = in;
    proc.out_events = out;
    return p->process(p, &proc);
}

// A random value for parameter `id` inside its range; whole numbers for the stepped ones.
inline double randomValue(std::mt19937& rng, uint32_t id) {
    const ParamDesc& d = PARAM_TABLE[id];
    if (d.names) return std::uniform_int_distribution<int>(0, d.count - 1)(rng);
    return std::uniform_real_distribution<double>(d.min, d.max)(rng);
}

}  // namespace rel
