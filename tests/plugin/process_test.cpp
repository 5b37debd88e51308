// The processing call before the engine exists, and what a careless host may hand it.
#include "plugin/activation.h"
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

TEST_F(PluginTest, CarelessProcessCallsNeverCrash) {
    ASSERT_TRUE(p->activate(p, 44100, 1, 64));
    host::AudioPort out(2, 64, false);
    EXPECT_EQ(inst.process(64, nullptr, &out, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(inst.process(64, nullptr, nullptr, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(inst.process(0, nullptr, &out, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_CONTINUE);

    // A port with neither kind of buffer, and one with null channel pointers.
    host::AudioPort neither(2, 64, false);
    neither.buffer.data32 = nullptr;
    host::AudioPort holes(2, 64, false);
    holes.ptr32[1] = nullptr;
    EXPECT_EQ(inst.process(64, &neither, &holes, nullptr, nullptr), CLAP_PROCESS_CONTINUE);

    // Counts that say ports exist while the arrays are missing.
    clap_process_t proc{};
    proc.frames_count = 64;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    EXPECT_EQ(p->process(p, &proc), CLAP_PROCESS_CONTINUE);
    p->deactivate(p);
}

TEST(Activation, KeepsTheRateAndCapsTheBufferPreallocation) {
    Plugin pl(nullptr);
    pl.plugin.plugin_data = &pl;
    ASSERT_TRUE(pl_activate(&pl.plugin, 96000, 1, 512));
    EXPECT_EQ(pl.sampleRate, 96000);
    EXPECT_EQ(pl.inBuf.size(), 528u);
    EXPECT_EQ(pl.outBuf.size(), 528u);
    EXPECT_TRUE(pl.active.load());
    EXPECT_TRUE(pl.resetReq.load());

    // The largest count a host may announce must not zero-fill gigabytes.
    ASSERT_TRUE(pl_activate(&pl.plugin, 44100, 1, UINT32_MAX));
    EXPECT_EQ(pl.inBuf.size(), MAX_PREALLOCATED_FRAMES + 16u);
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
