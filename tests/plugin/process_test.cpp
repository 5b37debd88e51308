// The processing call before the engine exists, and what a careless host may hand it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "plugin/activation.h"
#include "instance/audio_loop.h"
#include "plugin/entry.h"
#include "tests/plugin/fixture.h"

TEST_F(PluginTest, InactiveInstanceWritesSilenceInEveryBufferKind) {
    for (bool everActivated : {false, true}) {
        if (everActivated) {
            ASSERT_TRUE(p->activate(p, 48000, 1, 256));
            p->deactivate(p);
        }
        for (bool is64 : {false, true}) {
            host::AudioPort in(2, 100, is64), out(2, 100, is64);
            in.fill(0.25);
            out.fill(0.75);
            host::InputEvents ev;
            host::OutputEvents oe;
            EXPECT_EQ(inst.process(100, &in, &out, &ev, &oe), CLAP_PROCESS_CONTINUE);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(out.sample(c, i), 0.0);
        }
    }
}

namespace {

bool silent(const host::AudioPort& port) {
    for (uint32_t c = 0; c < port.buffer.channel_count; ++c)
        for (uint32_t i = 0; i < port.frames; ++i)
            if (port.sample(c, i) != 0.0) return false;
    return true;
}

// The loudest sample of channel 0 over a few blocks of a 1 kHz tone.
double tonePeak(host::Instance& inst, uint32_t frames, int blocks) {
    host::AudioPort in(2, frames, false), out(2, frames, false);
    double peak = 0;
    for (int b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < 2; ++c)
                in.set(c, i, 0.25 * std::sin(2 * std::numbers::pi * 1000 * (b * frames + i) / 44100.0));
        inst.process(frames, &in, &out);
        for (uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(out.sample(0, i)));
    }
    return peak;
}

}  // namespace

// Each careless call is answered with silence in whatever output the host did hand over, and
// none of them harms the instance: proper blocks afterwards carry the signal.
TEST_F(PluginTest, CarelessProcessCallsNeverCrash) {
    ASSERT_TRUE(p->activate(p, 44100, 1, 64));
    host::AudioPort in(2, 64, false), out(2, 64, false);
    in.fill(0.25);

    // No input port: the output is cleared.
    out.fill(0.75);
    EXPECT_EQ(inst.process(64, nullptr, &out, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(silent(out));
    EXPECT_EQ(inst.process(64, nullptr, nullptr, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_CONTINUE);
    // No frames: nothing is written.
    out.fill(0.75);
    EXPECT_EQ(inst.process(0, &in, &out, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out.sample(0, 0), 0.75);

    // An input port with neither kind of buffer reads as silence; an output channel whose
    // pointer is null is passed over and the other one written.
    host::AudioPort neither(2, 64, false);
    neither.buffer.data32 = nullptr;
    host::AudioPort holes(2, 64, false);
    holes.ptr32[1] = nullptr;
    holes.ch32[0].assign(64, 0.75f);
    holes.ch32[1].assign(64, 0.75f);
    EXPECT_EQ(inst.process(64, &neither, &holes, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(std::isfinite(holes.ch32[0][i]));
        ASSERT_NE(holes.ch32[0][i], 0.75f) << i;
        ASSERT_EQ(holes.ch32[1][i], 0.75f) << i;
    }

    // Counts that say ports exist while the arrays are missing.
    clap_process_t proc{};
    proc.frames_count = 64;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    EXPECT_EQ(p->process(p, &proc), CLAP_PROCESS_CONTINUE);

    const double peak = tonePeak(inst, 64, 40);
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_GT(peak, 0.01);
    p->deactivate(p);
}

// A failure inside a block (here a host event list that throws) is answered with silence and
// counted, for the editor to show that blocks were lost; the next block runs as before.
TEST(Process, ABlockThatThrowsIsSilencedAndCounted) {
    host::Host h;
    host::Instance inst(&FACTORY, h);
    const clap_plugin_t* p = inst.plugin;
    ASSERT_TRUE(p->activate(p, 44100, 1, 64));
    const clap_input_events_t throwing{
        nullptr, [](const clap_input_events_t*) -> uint32_t { throw std::runtime_error("the host's fault"); },
        [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; }};
    host::AudioPort in(2, 64, false), out(2, 64, false);
    in.fill(0.25);
    EXPECT_EQ(self(p).silencedBlocks.load(), 0u);
    for (uint64_t n = 1; n <= 2; ++n) {
        out.fill(0.75);
        EXPECT_EQ(host::processBlock(p, 64, &in, &out, &throwing), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(silent(out));
        EXPECT_EQ(self(p).silencedBlocks.load(), n);
    }
    EXPECT_GT(tonePeak(inst, 64, 40), 0.01);
    EXPECT_EQ(self(p).silencedBlocks.load(), 2u);
    p->deactivate(p);
}

// The block buffers hold one piece of a block, whatever the host announces: the largest count
// a host may announce must not zero-fill gigabytes, and a longer block than announced runs in
// pieces rather than growing them.
TEST(Activation, KeepsTheRateAndSizesTheBuffersForOnePiece) {
    Plugin pl(nullptr);
    pl.plugin.plugin_data = &pl;
    for (const uint32_t announced : {1u, 512u, 65536u, UINT32_MAX}) {
        ASSERT_TRUE(pl_activate(&pl.plugin, 96000, 1, announced));
        EXPECT_EQ(pl.sampleRate, 96000);
        EXPECT_EQ(pl.inBuf.size(), pieceFrames(96000)) << announced;
        EXPECT_EQ(pl.outBuf.size(), pieceFrames(96000)) << announced;
        EXPECT_TRUE(pl.active.load());
        EXPECT_TRUE(pl.resetReq.load());
    }
    // Whole update chunks, about PIECE_FRAMES long, at every rate.
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0}) {
        const uint32_t chunk = static_cast<uint32_t>(updateChunkLength(rate));
        EXPECT_EQ(pieceFrames(rate) % chunk, 0u) << rate;
        EXPECT_GT(pieceFrames(rate), PIECE_FRAMES / 2) << rate;
        EXPECT_LE(pieceFrames(rate), std::max(PIECE_FRAMES, chunk)) << rate;
    }
    ASSERT_TRUE(pl_activate(&pl.plugin, 44100, 1, UINT32_MAX));
    EXPECT_EQ(pl.sampleRate, 44100);
    pl_deactivate(&pl.plugin);
    EXPECT_FALSE(pl.active.load());
    EXPECT_EQ(pl.core, nullptr);
}

TEST(Activation, ReactivationAndDestroyWithoutDeactivate) {
    host::Host h;
    const clap_plugin_factory_t* f = library().factory;
    const clap_plugin_t* p = f->create_plugin(f, &h.clap, f->get_plugin_descriptor(f, 0)->id);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->activate(p, 44100, 32, 4096));
    EXPECT_TRUE(p->activate(p, 96000, 32, 4096));
    p->destroy(p);  // an active instance is torn down whole
}
