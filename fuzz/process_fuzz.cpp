// Fuzz target: the buffers of a process call. Any number of ports, channel counts, null
// buffer and channel pointers, 32- or 64-bit data with any sample bits, frame counts past
// the activation's maximum, with and without events and transport, on an active and on
// an inactive instance: no fault, and every sample of the main output is written and is
// a usable number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "fuzz/check.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY fuzzProcess
#endif

namespace {

constexpr uint32_t MAX_FRAMES = 1024;  // twice what activation announced

// One port's buffers as the input describes them: pointers may be null, channels absent.
struct Port {
    std::vector<std::vector<float>> f32;
    std::vector<std::vector<double>> f64;
    std::vector<float*> p32;
    std::vector<double*> p64;
    clap_audio_buffer_t buf{};

    void build(fuzz::Bytes& in, uint32_t frames, bool output) {
        const uint8_t shape = in.u8();
        const uint32_t channels = shape & 3;
        const bool has32 = shape & 4, has64 = shape & 8;
        f32.assign(channels, std::vector<float>(frames));
        f64.assign(channels, std::vector<double>(frames));
        for (uint32_t c = 0; c < channels; ++c) {
            const bool nullChannel = (shape >> 4) & (1u << c);
            p32.push_back(nullChannel ? nullptr : f32[c].data());
            p64.push_back(nullChannel ? nullptr : f64[c].data());
            // Outputs start as NaN so an unwritten sample shows; inputs take the bytes.
            for (uint32_t i = 0; i < frames; ++i) {
                if (output) {
                    f32[c][i] = std::numeric_limits<float>::quiet_NaN();
                    f64[c][i] = std::numeric_limits<double>::quiet_NaN();
                } else if (in.left()) {
                    const uint32_t bits = in.u32();
                    std::memcpy(&f32[c][i], &bits, sizeof bits);
                    f64[c][i] = f32[c][i];
                }
            }
        }
        buf.channel_count = channels;
        buf.data32 = has32 ? p32.data() : nullptr;
        buf.data64 = has64 ? p64.data() : nullptr;
        buf.constant_mask = in.u8();
    }
};

template <class T>
bool usable(T v) {
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    static host::Host h;
    static const clap_plugin_t* idle = fuzz::instance(h, false);
    static const clap_plugin_t* live = fuzz::instance(h, true);

    fuzz::Bytes in{data, size};
    const uint8_t mode = in.u8();
    const clap_plugin_t* p = mode & 1 ? idle : live;
    const uint32_t frames = (in.u8() | (in.u8() & 3u) << 8) % (MAX_FRAMES + 1);
    const uint32_t nIn = (mode >> 1) & 3, nOut = (mode >> 3) & 3;

    std::vector<Port> ins(nIn), outs(nOut);
    for (Port& port : outs) port.build(in, frames, true);
    for (Port& port : ins) port.build(in, frames, false);
    std::vector<clap_audio_buffer_t> inBufs, outBufs;
    for (Port& port : ins) inBufs.push_back(port.buf);
    for (Port& port : outs) outBufs.push_back(port.buf);

    host::InputEvents ev;
    // Only controls that keep the circuits: a rebuild per update chunk would make the
    // target too slow to explore the buffers (the events target covers the rest).
    static constexpr clap_id KEEP[] = {P_LEVEL,     P_OUTPUT,    P_MAINS,     P_VARISPEED, P_WOBBLE,   P_HEAD1,
                                       P_HEAD1 + 1, P_HEAD1 + 2, P_HEAD1 + 3, P_LINK,      PARAM_COUNT};
    if (mode & 0x20) ev.paramValue(KEEP[in.u8() % std::size(KEEP)], in.f64(), 0);
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};

    clap_process_t proc{};
    proc.steady_time = -1;
    proc.frames_count = frames;
    proc.transport = mode & 0x40 ? &transport : nullptr;
    // A count with a null array is the host's error, but one a careless host makes.
    proc.audio_inputs = inBufs.empty() || (mode & 0x80 && nIn == 1) ? nullptr : inBufs.data();
    proc.audio_outputs = outBufs.empty() ? nullptr : outBufs.data();
    proc.audio_inputs_count = nIn;
    proc.audio_outputs_count = nOut;
    proc.in_events = mode & 0x20 ? &ev.list : nullptr;
    proc.out_events = nullptr;
    FUZZ_CHECK(p->process(p, &proc) == CLAP_PROCESS_CONTINUE);
    if (in.u8() == 0xA5) p->reset(p);

    if (outs.empty() || frames == 0) return 0;
    // The main output is written in full; further ports are not the plug-in's.
    const Port& port = outs[0];
    for (uint32_t c = 0; c < port.buf.channel_count; ++c)
        for (uint32_t i = 0; i < frames; ++i) {
            if (port.buf.data32) {
                if (port.buf.data32[c]) FUZZ_CHECK(usable(port.buf.data32[c][i]));
            } else if (port.buf.data64 && port.buf.data64[c]) {
                FUZZ_CHECK(usable(port.buf.data64[c][i]));
            }
        }
    return 0;
}
