// The LV2 plug-in in lilv's offline host sounds like the CLAP plug-in in korvel-render.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "instance/params.h"
#include "lv2/ports.h"
#include "plugin/entry.h"
#include "tools/host/host.h"

namespace {

// Plays one input file through the CLAP plug-in with korvel-render and through the LV2 plug-in
// with lv2apply, then compares the first channels of the two outputs. The fixture's temporary
// directory holds the input, both outputs and a log. The input must be written before either
// command starts, and both commands must succeed before their files are read. RATE sets the input
// file's rate and the activation of the reference instance whose latency lines the outputs up, so
// the two cannot drift apart.
constexpr int RATE = 48000;

// Frames of the first channel of a sound file; empty when it cannot be read.
std::vector<float> readFirstChannel(const std::string& path) {
    // libsndfile wants the format field zero when it opens a file for reading, which the braces
    // ensure.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> first(static_cast<size_t>(info.frames));
    // Samples are interleaved: in a stereo file frame 3 of the first channel is all[6].
    for (size_t i = 0; i < first.size(); ++i) first[i] = all[i * static_cast<size_t>(info.channels)];
    return first;
}

bool writeStereo(const std::string& path, const std::vector<float>& mono) {
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = 2;
    // Float samples keep the input from being rounded to integers before it reaches the plug-ins.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> frames;
    // Each value goes in twice, left then right, so frames holds twice as many floats as the frame
    // count passed to the write below.
    for (float v : mono) frames.insert(frames.end(), {v, v});
    const bool ok =
        sf_writef_float(f, frames.data(), static_cast<sf_count_t>(mono.size())) == static_cast<sf_count_t>(mono.size());
    sf_close(f);
    return ok;
}

struct Lv2Apply : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/korvel-lv2apply-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Lv2Apply, RendersTheSamplesKorvelRenderGetsFromTheClapPluginAfterTheLatency) {
    // Two seconds: a decaying tone and a click, echoed by two heads with repeats.
    std::vector<float> in(2 * RATE, 0.0f);
    // The tone stops after 24000 frames, when exp(-3) has brought it down to about 5 %; the click
    // follows at one second.
    for (int i = 0; i < RATE / 2; ++i)
        in[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 330 * i / RATE) * std::exp(-6.0 * i / RATE));
    in[RATE] = 0.8f;
    ASSERT_TRUE(writeStereo(dir + "/in.wav", in));

    struct Setting {
        uint32_t param;
        double value;
    };
    const Setting settings[] = {{P_INPUT, 6},     {P_SWELL, 4},  {P_BASS, 7},       {P_PLAY1 + 2, 1},
                                {P_FEEDBACK1, 1}, {P_OUTPUT, 3}, {P_HEAD1 + 1, 180}};
    std::string renderArgs, applyArgs;
    for (const Setting& s : settings) {
        // Both commands get the same decimal text, such as 6.000000; one names the parameter by
        // number, the other by port symbol.
        renderArgs += " --set " + std::to_string(s.param) + "=" + std::to_string(s.value);
        applyArgs += " -c " + portSymbol(s.param) + " " + std::to_string(s.value);
    }
    const std::string render = std::string(KORVEL_RENDER_PATH) + " " + dir + "/in.wav " + dir +
                               "/clap.wav --realtime --quiet --tail-max 0 --plugin " + KORVEL_CLAP_PATH + renderArgs;
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    // LV2_PATH confines the plug-in search to the built bundle, so an installed copy cannot be
    // tested by mistake.
    const std::string apply = "LV2_PATH=" + std::string(KORVEL_LV2_DIR) + " lv2apply -i " + dir + "/in.wav -o " + dir +
                              "/lv2.wav" + applyArgs + " " + KORVEL_LV2_URI + " > " + dir + "/lv2apply.log 2>&1";
    ASSERT_EQ(std::system(apply.c_str()), 0) << apply;

    // korvel-render drops the latency; lv2apply keeps it, as a host without compensation does.
    const std::vector<float> clap = readFirstChannel(dir + "/clap.wav");
    const std::vector<float> lv2 = readFirstChannel(dir + "/lv2.wav");
    ASSERT_EQ(lv2.size(), in.size());
    host::Host h;
    host::Instance reference(&FACTORY, h);
    ASSERT_TRUE(reference.plugin->activate(reference.plugin, RATE, 1, 4096));
    const size_t latency = reference.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(reference.plugin);
    reference.plugin->deactivate(reference.plugin);
    // The loop below reads clap up to in.size() - latency, so a shorter render must stop the test
    // here.
    ASSERT_GE(clap.size(), in.size() - latency);
    double diff = 0, energy = 0;
    // Frame i of the CLAP render belongs with frame i + latency of the LV2 one: with a latency of
    // 100, clap[0] meets lv2[100] and the last pair is clap[95899] with lv2[95999]. Adding on the
    // left avoids an unsigned subtraction that could wrap.
    for (size_t i = 0; i + latency < lv2.size(); ++i) {
        diff += std::pow(double(lv2[i + latency]) - clap[i], 2);
        energy += double(clap[i]) * clap[i];
    }
    // Also keeps the divisor below away from zero.
    ASSERT_GT(energy, 1.0) << "the echo sounded";
    EXPECT_LE(std::sqrt(diff / energy), 1e-6);
}

}  // namespace
