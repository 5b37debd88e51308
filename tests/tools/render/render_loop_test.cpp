// What the renderer does to the audio: echo timing, latency compensation, the tail rule,
// channel layouts, and parameters reached by name, id, state and preset alike.
#include "tests/tools/render/tool_fixture.h"
#include "tools/host/host.h"

namespace {

constexpr double UNIT_S = 34.0 / 457.0;  // one head spacing of the drum at 50 Hz

// Frames the plug-in's tail adds in Echo mode with the default heads: max(d, 0.4 / varispeed) s.
constexpr double ECHO_TAIL_S = 0.4;

}  // namespace

TEST_F(ToolTest, ImpulseEchoesFromHeadTwoAfterTwoHeadSpacings) {
    const int rate = 48000;
    const double at = 0.05;
    writeWav(path("in.wav"), rate, {impulse(rate, 0.4, at)});
    const Outcome r = run({"in.wav", "out.wav", "--set", "Mode=Echo", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Audio a = readWav(path("out.wav"));
    ASSERT_EQ(a.channels, 1);
    const size_t echo = peakIndex(a.ch[0], static_cast<size_t>((at + 0.1) * rate), a.frames());
    EXPECT_NEAR((echo / double(rate) - at) * 1000, 2 * UNIT_S * 1000, 1.0);  // 148.8 ms
}

// The same input straight through the plug-in, as a host without compensation hears it,
// with its reported latency.
struct Raw {
    std::vector<float> out;
    uint32_t latency = 0;
};

// Offline, as korvel-render runs it unless told --realtime.
Raw renderRaw(const std::vector<float>& in, int rate, size_t frames,
              std::initializer_list<std::pair<clap_id, double>> set, bool offline = true) {
    Raw raw;
    host::Library lib;
    EXPECT_EQ(lib.open(KORVEL_CLAP_PATH), "");
    host::Host h;
    host::Instance inst(lib, h);
    inst.ext<clap_plugin_render_t>(CLAP_EXT_RENDER)
        ->set(inst.plugin, offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
    host::InputEvents ev;
    for (auto [id, v] : set) ev.paramValue(id, v);
    inst.params->flush(inst.plugin, &ev.list, nullptr);
    const clap_audio_port_configuration_request_t req[2] = {{true, 0, 1, CLAP_PORT_MONO, nullptr},
                                                            {false, 0, 1, CLAP_PORT_MONO, nullptr}};
    inst.ext<clap_plugin_configurable_audio_ports_t>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS)
        ->apply_configuration(inst.plugin, req, 2);
    EXPECT_TRUE(inst.plugin->activate(inst.plugin, rate, 1, 512));
    inst.plugin->start_processing(inst.plugin);
    raw.latency = inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(inst.plugin);
    host::AudioPort a(1, 512, false), b(1, 512, false);
    for (size_t start = 0; start < frames; start += 512) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(512, frames - start));
        for (uint32_t i = 0; i < n; ++i) a.ch32[0][i] = start + i < in.size() ? in[start + i] : 0.0f;
        inst.process(n, &a, &b);
        raw.out.insert(raw.out.end(), b.ch32[0].begin(), b.ch32[0].begin() + n);
    }
    inst.plugin->deactivate(inst.plugin);
    return raw;
}

TEST_F(ToolTest, OutputIsThePluginsOutputShiftedByItsLatencyExactly) {
    // Offline, 48 kHz and 192 kHz run the engine with 5 and 17 samples of conversion latency.
    for (int rate : {48000, 192000}) {
        SCOPED_TRACE(rate);
        std::vector<float> in(static_cast<size_t>(0.05 * rate), 0.0f);
        uint32_t seed = 12345;
        for (size_t i = rate / 100; i < in.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            in[i] = 0.2f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        writeWav(path("in.wav"), rate, {in});
        const Outcome r = run({"in.wav", "out.wav", "--set", "Mode=Echo", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio a = readWav(path("out.wav"));
        ASSERT_GE(a.frames(), in.size() + static_cast<size_t>(std::llround(ECHO_TAIL_S * rate)));
        const Raw raw = renderRaw(in, rate, a.frames() + 64, {{5, 0}});
        ASSERT_GT(raw.latency, 0u);
        size_t mismatches = 0;
        for (size_t i = 0; i < a.frames(); ++i) mismatches += a.ch[0][i] != raw.out[i + raw.latency];
        EXPECT_EQ(mismatches, 0u);
    }
}

// Where the tail rule ends the output `out` (latency removed) of an input of `input` frames:
// once the output has stayed below -90 dBFS for a second, but not before `shortest` tail
// frames and at the latest after `longest`.
size_t tailRuleEnd(const std::vector<float>& out, size_t input, size_t shortest, size_t longest, int rate) {
    size_t quiet = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        quiet = std::fabs(out[i]) < 3.1622776601683795e-5 ? quiet + 1 : 0;
        const size_t end = i + 1;
        if (end >= input + longest || (end >= input + shortest && quiet >= static_cast<size_t>(rate))) return end;
    }
    return out.size();
}

TEST_F(ToolTest, TailEndsOnceTheOutputHasStayedSilentForASecond) {
    const int rate = 48000;
    const std::vector<float> in = impulse(rate, 0.1, 0.01);
    writeWav(path("in.wav"), rate, {in});
    const size_t second = rate;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::initializer_list<std::pair<clap_id, double>> params;
        size_t shortest, longest;
        size_t atLeast;  // tail frames the render must reach
    } cases[] = {
        {"Echo: the plug-in's 0.4 s, then a second of silence",
         {"--set", "Mode=Echo"},
         {{5, 0}},
         19200,
         10 * second,
         second},
        {"Echo: a small --tail-max does not cut the plug-in's tail",
         {"--set", "Mode=Echo", "--tail-max", "0.1"},
         {{5, 0}},
         4800,
         19200,
         19200},
        // Near its threshold, with every playback head on, the loop rings on for seconds past
        // --tail-max; the plug-in's own tail, some 40 s, is far longer.
        {"Repeat near the threshold: not cut while it sounds",
         {"--set", "Length=7.5", "--set", "Playback head 1=On", "--set", "Playback head 3=On", "--set",
          "Playback head 4=On", "--tail-max", "2"},
         {{1, 7.5}, {6, 1}, {8, 1}, {9, 1}},
         2 * second,
         30 * second,
         6 * second},
        {"Repeat sustaining itself: --tail-max",
         {"--set", "Length=9", "--tail-max", "0.5"},
         {{1, 9}},
         24000,
         24000,
         24000},
        {"Repeat sustaining itself: no tail at all", {"--set", "Length=9", "--tail-max", "0"}, {{1, 9}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule is the same in either render mode; real time takes less time.
        std::vector<std::string> args{"in.wav", "out.wav", "--quiet", "--realtime"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio a = readWav(path("out.wav"));
        const Raw raw = renderRaw(in, rate, a.frames() + 2 * second, c.params, false);
        const std::vector<float> out(raw.out.begin() + raw.latency, raw.out.end());
        EXPECT_EQ(a.frames(), tailRuleEnd(out, in.size(), c.shortest, c.longest, rate));
        EXPECT_GE(a.frames(), in.size() + c.atLeast);
    }
}

TEST_F(ToolTest, ParameterByNameByIdAndThroughAStateFileSoundTheSame) {
    const int rate = 48000;
    writeWav(path("in.wav"), rate, {impulse(rate, 0.3, 0.01)});
    const Outcome byName = run({"in.wav", "by-name.wav", "--quiet", "--set", "mode=echo", "--set", "HEAD 2 POS=120",
                                "--set", "output=-6 dB", "--save-state", "saved.txt"});
    ASSERT_EQ(byName.status, 0) << byName.err;
    const Outcome byId = run({"in.wav", "by-id.wav", "--quiet", "--set", "5=0", "--set", "21=120", "--set", "15=-6"});
    ASSERT_EQ(byId.status, 0) << byId.err;
    const Outcome byState = run({"in.wav", "by-state.wav", "--quiet", "--state", "saved.txt"});
    ASSERT_EQ(byState.status, 0) << byState.err;
    const Outcome plain = run({"in.wav", "plain.wav", "--quiet", "--set", "Mode=Echo"});
    ASSERT_EQ(plain.status, 0) << plain.err;

    const std::string state = slurp(path("saved.txt"));
    EXPECT_NE(state.find("5=0\n"), std::string::npos) << state;
    EXPECT_NE(state.find("15=-6\n"), std::string::npos) << state;
    EXPECT_NE(state.find("21=120\n"), std::string::npos) << state;
    const Audio a = readWav(path("by-name.wav")), b = readWav(path("by-id.wav")), c = readWav(path("by-state.wav"));
    const Audio d = readWav(path("plain.wav"));
    ASSERT_GT(a.frames(), 0u);
    EXPECT_EQ(a.ch, b.ch);
    EXPECT_EQ(a.ch, c.ch);
    EXPECT_NE(a.ch, d.ch);  // the settings did change the sound
    // The echo moved to 120 ms.
    const size_t echo = peakIndex(a.ch[0], static_cast<size_t>(0.08 * rate), a.frames());
    EXPECT_NEAR(echo / double(rate) - 0.01, 0.120, 0.001);
}

TEST_F(ToolTest, EveryChannelLayoutComesBackWithItsOwnChannelCount) {
    const int rate = 44100;
    const std::vector<float> x = impulse(rate, 0.2, 0.01);
    std::vector<float> half(x.size()), none(x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i) half[i] = x[i] / 2;
    struct Case {
        std::vector<std::vector<float>> channels;
    } cases[] = {{{x}}, {{x, none}}, {{x, half, none}}};
    std::vector<float> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels.size());
        writeWav(path("in.wav"), rate, c.channels);
        const Outcome r = run({"in.wav", "out.wav", "--quiet", "--set", "Mode=Echo", "--pcm24"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio a = readWav(path("out.wav"));
        ASSERT_EQ(a.channels, static_cast<int>(c.channels.size()));
        EXPECT_EQ(a.rate, rate);
        EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_GE(a.frames(), x.size() + static_cast<size_t>(std::llround(ECHO_TAIL_S * rate)));
        // The echo is mono inside: every output channel is the same signal.
        for (int ch = 1; ch < a.channels; ++ch) EXPECT_EQ(a.ch[ch], a.ch[0]);
        EXPECT_GT(*std::max_element(a.ch[0].begin(), a.ch[0].end()), 0.001f);
    }
}
