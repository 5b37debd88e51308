// Fuzz target: the buffers of a process call. Any number of ports, channel counts, null
// buffer and channel pointers, 32- or 64-bit data with any sample bits, frame counts past
// the activation's maximum, with and without events and transport, on an active and on
// an inactive instance: no fault, and every sample of the main output is written and is
// a usable number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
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
// Both sample formats are filled; the input says which ones the port offers.
void buildPort(std::deque<host::AudioPort>& ports, fuzz::Bytes& in, uint32_t frames, bool output) {
    const uint8_t shape = in.u8();
    const uint32_t channels = shape & 3;
    const bool has32 = shape & 4, has64 = shape & 8;
    host::AudioPort& port = ports.emplace_back(channels, frames, true, true);
    for (uint32_t c = 0; c < channels; ++c) {
        if ((shape >> 4) & (1u << c)) {
            port.ptr32[c] = nullptr;
            port.ptr64[c] = nullptr;
        }
        // Outputs start as NaN so an unwritten sample shows; inputs take the bytes.
        for (uint32_t i = 0; i < frames; ++i) {
            if (output) {
                port.ch32[c][i] = std::numeric_limits<float>::quiet_NaN();
                port.ch64[c][i] = std::numeric_limits<double>::quiet_NaN();
            } else if (in.left()) {
                const uint32_t bits = in.u32();
                std::memcpy(&port.ch32[c][i], &bits, sizeof bits);
                port.ch64[c][i] = port.ch32[c][i];
            }
        }
    }
    port.buffer.data32 = has32 ? port.ptr32.data() : nullptr;
    port.buffer.data64 = has64 ? port.ptr64.data() : nullptr;
    port.buffer.constant_mask = in.u8();
}

template <class T>
bool usable(T v) {
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    static host::Host h;
    static host::Instance idleInstance(&FACTORY, h), liveInstance(&FACTORY, h);
    static const clap_plugin_t* idle = fuzz::ready(idleInstance, false);
    static const clap_plugin_t* live = fuzz::ready(liveInstance, true);

    fuzz::Bytes in{data, size};
    const uint8_t mode = in.u8();
    const clap_plugin_t* p = mode & 1 ? idle : live;
    const uint32_t frames = (in.u8() | (in.u8() & 3u) << 8) % (MAX_FRAMES + 1);
    const uint32_t nIn = (mode >> 1) & 3, nOut = (mode >> 3) & 3;

    std::deque<host::AudioPort> ins, outs;
    for (uint32_t k = 0; k < nOut; ++k) buildPort(outs, in, frames, true);
    for (uint32_t k = 0; k < nIn; ++k) buildPort(ins, in, frames, false);
    std::vector<clap_audio_buffer_t> inBufs, outBufs;
    for (const host::AudioPort& port : ins) inBufs.push_back(port.buffer);
    for (const host::AudioPort& port : outs) outBufs.push_back(port.buffer);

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
    const clap_audio_buffer_t& port = outs[0].buffer;
    for (uint32_t c = 0; c < port.channel_count; ++c)
        for (uint32_t i = 0; i < frames; ++i) {
            if (port.data32) {
                if (port.data32[c]) FUZZ_CHECK(usable(port.data32[c][i]));
            } else if (port.data64 && port.data64[c]) {
                FUZZ_CHECK(usable(port.data64[c][i]));
            }
        }
    return 0;
}
