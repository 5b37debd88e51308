// Fuzz target: the audio thread as a careless host drives it. Each input is a run of host
// calls on an instance activated at one of five rates: process calls with blocks of 0 to
// 16384 frames, any port and channel layout (null arrays and pointers, 32- or 64-bit, in
// place), hostile input signals, parameter and garbage events at any time, with and without
// transport and output events; reset, flush, stop and start, state saved and loaded, the
// editor's setter in between. After every process call every sample of the main output is
// a finite, normal number within what the circuits can produce.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <iterator>
#include <limits>
#include <vector>

#include "circuits/parts.h"
#include "engine/halfband.h"
#include "fuzz/live.h"
#include "instance/audio_loop.h"
#include "plugin/events.h"
#include "plugin/state.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY fuzzProcess
#endif

namespace {

constexpr uint32_t MAX_BLOCK = 16384;
// Circuit samples one input may run, whatever its blocks ask for: the engine costs a few
// microseconds a circuit sample here, and a target that tries fewer than a thousand inputs a
// second explores little. One input in fifty (a first byte of 251 or more) is a long one,
// enough for a block of MAX_BLOCK frames at 96 and 192 kHz. Coverage guidance favours
// long inputs all the same (a third of the corpus after the first campaign), so they stay
// no longer than that.
constexpr size_t SHORT_BUDGET = 512;
constexpr size_t LONG_BUDGET = MAX_BLOCK;
constexpr size_t MIN_SHARE = 32;
constexpr uint8_t FIRST_LONG = 251;
// Blocks the settings glide in rebuild the circuits every update chunk: each frame of them
// counts as this many.
constexpr size_t GLIDE_COST = 16;
constexpr size_t MAX_CALLS = 48;

// Sum of |impulse response| of the half-band filter: the most it can magnify a bounded
// signal. Decimation passes every tap of the full-rate response, so its bound is the whole
// sum; interpolation passes one phase per output sample.
double downGain() {
    double sum = 0;
    for (int phase = 0; phase < 2; ++phase) {
        korvel::Down2 f;
        for (int n = 0; n < 4096; ++n) sum += std::fabs(f.run(n == 0 && phase == 0, n == 0 && phase == 1));
    }
    return sum;
}
double upGain() {
    korvel::Up2 f;
    double even = 0, odd = 0;
    for (int n = 0; n < 4096; ++n) {
        double y0, y1;
        f.run(n == 0, y0, y1);
        even += std::fabs(y0);
        odd += std::fabs(y1);
    }
    return std::fmax(even, odd);
}

// The largest output sample, in full scale, the plug-in can give. Input beyond +36 dBFS is
// clipped before the circuits, so the input grid sees at most 64 times Level, 128 V at the
// 2 V maximum: less than the highest supply. Every path to the output runs through triodes
// whose plates cannot leave 0 ... B+, and the output node is coupled through a capacitor
// charged to at most B+, so it stays within +-B+; twice that leaves room for the head
// coils' ringing. The engine then scales volts by outNorm / Level through the decimating
// half-band stages, the host-rate interpolation and the Output gain, each at its worst.
double outputBound(const korvel::Core& core, double levelMin, double gainMax) {
    static const double DOWN = downGain(), UP = upGain();
    const korvel::Parts parts;
    const double volts = 2 * std::fmax(std::fmax(parts.b1, parts.b2), std::fmax(parts.b3, 64 * 2.0));
    double filters = std::pow(DOWN, core.oversampler.stages);
    for (int f = core.hostConverter.factor; f > 1; f /= 2) filters *= UP;
    return volts * filters * core.outNorm / levelMin * gainMax;
}

// Single precision as a host converts: out of range gives infinity.
float toFloat(double v) {
    if (std::fabs(v) > std::numeric_limits<float>::max()) return std::signbit(v) ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(v);
}

template <class T>
bool normal(T v) {
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

// Values a broken upstream plug-in or host hands over.
constexpr double NASTY[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            64.0,
                            -65.0,
                            1e-6,
                            1e30,
                            -1e30,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            1e-310,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};

double value(fuzz::Bytes& in) {
    const uint8_t k = in.u8();
    return k < 2 * std::size(NASTY) ? NASTY[k % std::size(NASTY)] : in.f64();
}

// Block length: mostly short, sometimes near a power of two, rarely up to MAX_BLOCK.
uint32_t blockLength(fuzz::Bytes& in) {
    static constexpr uint32_t EDGES[] = {255, 256, 257, 511, 512, 513, 528, 529, 1024, 4096, 16383, 16384};
    const uint8_t s = in.u8();
    if (s < 128) return s;
    if (s < 192) return 128 + (s - 128) * 32u + in.u8() % 32;
    if (s < 240) return EDGES[s % std::size(EDGES)];
    return MAX_BLOCK - in.u8();
}

// One input channel's signal: silence, a constant, a sine, noise, clicks or a square wave
// at any level, with one sample of a nasty value spliced in.
void fillSignal(fuzz::Bytes& in, uint32_t frames, std::vector<double>& out) {
    const uint8_t kind = in.u8();
    const double amp = value(in);
    const double w = (in.u8() + 1) * 0.0123;
    uint32_t seed = in.u8() * 2654435761u;
    out.assign(frames, 0.0);
    for (uint32_t i = 0; i < frames; ++i) {
        double v = 0;
        switch (kind % 6) {
            case 0: break;
            case 1: v = amp; break;
            case 2: v = amp * std::sin(w * i); break;
            case 3:
                seed = seed * 1664525u + 1013904223u;
                v = amp * ((seed >> 8) * (1.0 / 8388608.0) - 1.0);
                break;
            case 4: v = i % (1 + (kind >> 3)) == 0 ? amp : 0.0; break;
            case 5: v = std::fmod(w * i, 2.0) < 1.0 ? amp : -amp; break;
        }
        out[i] = v;
    }
    if (kind & 0x80 && frames) out[in.u32() % frames] = value(in);
}

// The buffers of one process call, as the input lays them out.
struct Buffers {
    std::deque<host::AudioPort> ports;
    std::vector<clap_audio_buffer_t> ins, outs;
    bool nullInArray = false, nullOutArray = false;

    Buffers(fuzz::Bytes& in, uint32_t frames) {
        const uint8_t layout = in.u8();
        static constexpr uint32_t PORTS[] = {1, 1, 0, 2};
        const uint32_t nIn = PORTS[layout & 3], nOut = PORTS[(layout >> 2) & 3];
        const bool in64 = layout & 0x10, out64 = layout & 0x20, inPlace = layout & 0x40;
        const uint8_t odd = layout & 0x80 ? in.u8() : 0;  // what a careless host gets wrong
        const auto channels = [&](int shift) { return odd & (1 << shift) ? static_cast<uint32_t>(in.u8() % 4) : 2u; };

        std::vector<double> signal;
        for (uint32_t k = 0; k < nIn; ++k) {
            host::AudioPort& port = ports.emplace_back(channels(0), frames, !in64 || odd & 2, in64 || odd & 2);
            for (uint32_t c = 0; c < port.buffer.channel_count; ++c) {
                fillSignal(in, frames, signal);
                for (uint32_t i = 0; i < frames; ++i) {
                    if (!port.ch32.empty()) port.ch32[c][i] = toFloat(signal[i]);
                    if (!port.ch64.empty()) port.ch64[c][i] = signal[i];
                }
            }
            ins.push_back(port.buffer);
        }
        for (uint32_t k = 0; k < nOut; ++k) {
            const uint32_t n = channels(2);
            if (k == 0 && inPlace && !ins.empty() && n <= ports.front().buffer.channel_count) {
                // The main output over the main input's memory.
                ports.emplace_back(ports.front(), 0, n);
            } else {
                host::AudioPort& port = ports.emplace_back(n, frames, !out64 || odd & 8, out64 || odd & 8);
                // An unwritten sample shows as NaN.
                port.fill(std::numeric_limits<double>::quiet_NaN());
            }
            outs.push_back(ports.back().buffer);
        }
        if (odd & 0x10) {  // a null channel pointer somewhere
            clap_audio_buffer_t* b = pick(in);
            const uint32_t c = in.u8() % 4;
            if (b && b->channel_count > c) nullChannel(*b, c);
        }
        if (odd & 0x20) {  // neither format offered
            if (clap_audio_buffer_t* b = pick(in)) {
                b->data32 = nullptr;
                b->data64 = nullptr;
            }
        }
        nullInArray = odd & 0x40;
        nullOutArray = (odd & 0xC0) == 0xC0;
        for (auto& b : ins) b.constant_mask = in.u8();
        for (auto& b : outs) b.constant_mask = in.u8();
    }

    clap_audio_buffer_t* pick(fuzz::Bytes& in) {
        const bool output = in.u8() & 1;
        if (output && !outs.empty()) return &outs[0];
        if (!ins.empty()) return &ins[0];
        return outs.empty() ? nullptr : &outs[0];
    }

    void nullChannel(clap_audio_buffer_t& b, uint32_t c) {
        // The port's pointer arrays are ours to change: find the port that owns them.
        for (host::AudioPort& port : ports) {
            if (b.data32 == port.ptr32.data() && b.data32) port.ptr32[c] = nullptr;
            if (b.data64 == port.ptr64.data() && b.data64) port.ptr64[c] = nullptr;
        }
    }
};

// Events of a process or flush call: parameter values at any time, in or out of order, and
// events of any type, size and space.
void decodeEvents(fuzz::Bytes& in, uint32_t frames, host::InputEvents& ev) {
    const uint32_t n = in.u8() % 8;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t kind = in.u8();
        const uint32_t time = kind & 0x80 ? in.u32() : (frames ? in.u8() * frames / 256 : 0);
        if (kind & 1) {
            const clap_id id = in.u8() % (PARAM_COUNT + 3);
            ev.paramValue(id, value(in), time);
        } else {
            unsigned char raw[64] = {};
            clap_event_header_t hd{};
            hd.size = static_cast<uint32_t>(sizeof hd) + in.u8() % (sizeof raw - sizeof hd + 1);
            hd.time = time;
            hd.space_id = kind & 2 ? static_cast<uint16_t>(in.u8()) : CLAP_CORE_EVENT_SPACE_ID;
            hd.type = in.u8() % 16;
            hd.flags = in.u8();
            std::memcpy(raw, &hd, sizeof hd);
            for (uint32_t b = sizeof hd; b < hd.size; ++b) raw[b] = in.u8();
            ev.raw(raw, hd.size);
        }
    }
}

// What the outputs of this input have been, for the test that the corpus replays alike in
// any order.
uint64_t digest = 0;

void mix(uint64_t bits) { digest = (digest ^ bits) * 0x100000001b3u; }

struct Run {
    fuzz::Live& live;
    const clap_plugin_t* p;
    Plugin& pl;
    size_t budget;
    double levelMin, gainMax;
    int64_t steady = 0;

    Run(fuzz::Live& l, size_t circuitSamples) : live(l), p(l.fresh()), pl(l.plugin()), budget(circuitSamples) {
        levelMin = pl.level.lowest();
        gainMax = pl.outGain.highest();
    }

    void process(fuzz::Bytes& in) {
        const uint8_t flags = in.u8();
        // A block the budget cannot pay for is cut short; one call takes at most half of what is
        // left (or the last few samples), so the calls after it still run. Events may start a glide.
        const bool gliding = flags & 1 || settingsUnsettled(pl);
        const korvel::Core& core = *pl.core;
        const size_t perFrame = core.oversampling() * (gliding ? GLIDE_COST : 1), perEngine = core.hostConverter.factor;
        const size_t share = budget > 2 * MIN_SHARE ? budget / 2 : budget;
        const auto frames = static_cast<uint32_t>(std::min<size_t>(blockLength(in), share * perEngine / perFrame));
        budget -= std::min(budget, (frames * perFrame + perEngine - 1) / perEngine);

        Buffers buffers(in, frames);
        host::InputEvents ev;
        host::OutputEvents out;
        if (flags & 1) decodeEvents(in, frames, ev);
        out.refuse = flags & 2;
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = in.u8();
        transport.tempo = value(in);

        clap_process_t proc{};
        proc.steady_time = flags & 4 ? -1 : steady;
        proc.frames_count = frames;
        proc.transport = flags & 8 ? &transport : nullptr;
        proc.audio_inputs = buffers.nullInArray || buffers.ins.empty() ? nullptr : buffers.ins.data();
        proc.audio_outputs = buffers.nullOutArray || buffers.outs.empty() ? nullptr : buffers.outs.data();
        proc.audio_inputs_count = static_cast<uint32_t>(buffers.ins.size());
        proc.audio_outputs_count = static_cast<uint32_t>(buffers.outs.size());
        proc.in_events = flags & 1 ? &ev.list : nullptr;
        proc.out_events = flags & 16 ? &out.list : nullptr;
        steady += frames;

        // Level and Output glide from where they are to targets that events inside the block
        // may set anywhere in their ranges.
        if (flags & 1) {
            levelMin = std::fmin(levelMin, PARAM_TABLE[P_LEVEL].min / 1000);
            gainMax = std::fmax(gainMax, std::pow(10.0, PARAM_TABLE[P_OUTPUT].max / 20));
        }
        FUZZ_CHECK(live.process(proc) == CLAP_PROCESS_CONTINUE);
        FUZZ_CHECK(fuzz::storeInRange(pl));
        levelMin = std::fmin(levelMin, pl.level.lowest());
        gainMax = std::fmax(gainMax, pl.outGain.highest());
        check(proc);
    }

    // Every sample of the main output the plug-in was handed: written, normal and bounded.
    void check(const clap_process_t& proc) {
        if (!proc.audio_outputs || !proc.audio_outputs_count || !proc.frames_count) return;
        const clap_audio_buffer_t& port = proc.audio_outputs[0];
        const double bound = outputBound(*pl.core, levelMin, gainMax);
        for (uint32_t c = 0; c < port.channel_count; ++c)
            for (uint32_t i = 0; i < proc.frames_count; ++i) {
                double v;
                if (port.data32) {
                    if (!port.data32[c]) break;
                    FUZZ_CHECK(normal(port.data32[c][i]));
                    v = port.data32[c][i];
                } else if (port.data64) {
                    if (!port.data64[c]) break;
                    FUZZ_CHECK(normal(port.data64[c][i]));
                    v = port.data64[c][i];
                } else {
                    return;
                }
                FUZZ_CHECK(std::fabs(v) <= bound);
                uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                mix(bits);
            }
    }

    void flush(fuzz::Bytes& in) {
        host::InputEvents ev;
        host::OutputEvents out;
        decodeEvents(in, 0, ev);
        const uint8_t flags = in.u8();
        out.refuse = flags & 1;
        const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        params->flush(p, flags & 2 ? nullptr : &ev.list, flags & 4 ? nullptr : &out.list);
        FUZZ_CHECK(fuzz::storeInRange(pl));
    }

    // Saved state loads back to the same values; a text of a few parameters loads too.
    void state(fuzz::Bytes& in) {
        const uint8_t flags = in.u8();
        if (flags & 1) {
            std::string text;
            for (uint32_t k = in.u8() % 6; k; --k) {
                char line[64];
                const unsigned id = in.u8() % (PARAM_COUNT + 1);
                std::snprintf(line, sizeof line, "%u=%.17g\n", id, value(in));
                text += line;
            }
            host::IStream is(text, 1 + flags % 32);
            FUZZ_CHECK(st_load(p, &is.stream));
        } else {
            host::OStream os(1 + flags % 32);
            FUZZ_CHECK(st_save(p, &os.stream));
            double before[PARAM_COUNT];
            for (uint32_t i = 0; i < PARAM_COUNT; ++i) before[i] = pl.params[i].load();
            host::IStream is(os.data, 1 + (flags >> 5));
            FUZZ_CHECK(st_load(p, &is.stream));
            for (uint32_t i = 0; i < PARAM_COUNT; ++i) FUZZ_CHECK(pl.params[i].load() == before[i]);
        }
        FUZZ_CHECK(fuzz::storeInRange(pl));
    }
};

}  // namespace

extern "C" uint64_t fuzzProcessDigest() { return digest; }

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    fuzz::Bytes in{data, size};
    const uint8_t first = in.u8();
    Run run(fuzz::live(first), first >= FIRST_LONG ? LONG_BUDGET : SHORT_BUDGET);
    digest = 0xcbf29ce484222325u;
    for (size_t calls = 0; in.left() && calls < MAX_CALLS; ++calls) {
        const uint8_t op = in.u8();
        switch (op % 16) {
            case 9: run.p->reset(run.p); break;
            case 10: run.flush(in); break;
            case 11:
                if (run.live.started())
                    run.live.stop();
                else
                    run.live.start();
                break;
            case 12: run.state(in); break;
            case 13: {  // the editor turns a knob
                const int32_t index = static_cast<int32_t>(in.u8() % (PARAM_COUNT + 2)) - 1;
                setParam(run.pl, index, value(in));
                break;
            }
            case 14: gesture(run.pl, static_cast<int32_t>(in.u8() % PARAM_COUNT), op & 0x10); break;
            default: run.process(in); break;
        }
    }
    return 0;
}
