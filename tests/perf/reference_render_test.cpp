// Fixed 10 s renders through the built .clap compared with stored references, so that a
// speed-up of the solver, drum or converters cannot change the sound beyond the last bits.
// The references keep every 32nd output sample at 48 kHz (every 64th at 96, 128th at 192 kHz)
// as little-endian float32; any change of the result shows in all samples after it.
// To write them anew after an intended change of the sound:
//   KORVEL_WRITE_REFERENCE=1 tests_perf --gtest_filter='ReferenceRender*'
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/fixture.h"

namespace {

struct Case {
    const char* name;
    double rate;
    std::vector<std::pair<clap_id, double>> setting;  // before activation
    bool bassSweep;                                   // Bass 0 -> 10 -> 0 over the first 4 s
};

// The busy setting: Swell, every playback and feedback button on, Wobble 10, Length of swell 8.
std::vector<std::pair<clap_id, double>> busy() {
    std::vector<std::pair<clap_id, double>> s{{5, 2}, {19, 10}, {1, 8}};
    for (clap_id k = 6; k < 14; ++k) s.push_back({k, 1});
    return s;
}

const Case CASES[] = {
    {"defaults_48k", 48000, {}, false},   {"busy_48k", 48000, busy(), false},  {"defaults_96k", 96000, {}, false},
    {"defaults_192k", 192000, {}, false}, {"bass_sweep_48k", 48000, {}, true},
};

constexpr double SECONDS = 10;
constexpr uint32_t BLOCK = 256;

// Gated tones, a chord swell and a little deterministic noise: loud enough to bend the tubes.
double inputSample(double t, uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = ((seed >> 8) * (1.0 / 16777216.0) - 0.5) * 0.02;
    const double gate = std::fmod(t, 1.25) < 0.3 ? 1.0 : 0.0;
    const double tone = 0.5 * std::sin(2 * M_PI * 330 * t) * gate;
    const double swell =
        0.4 * std::sin(M_PI * t / SECONDS) * (std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 1650 * t));
    return tone + swell + noise;
}

int decimation(double rate) { return static_cast<int>(32 * rate / 48000); }

std::vector<float> renderCase(const Case& c) {
    host::Host h;
    host::Instance inst(library(), h);
    host::InputEvents pre;
    for (auto [id, v] : c.setting) pre.paramValue(id, v);
    inst.params->flush(inst.plugin, &pre.list, nullptr);
    EXPECT_TRUE(inst.plugin->activate(inst.plugin, c.rate, 1, BLOCK));
    EXPECT_TRUE(inst.plugin->start_processing(inst.plugin));

    host::AudioPort in(2, BLOCK, false), out(2, BLOCK, false);
    host::InputEvents ev;
    const int every = decimation(c.rate);
    const long total = static_cast<long>(SECONDS * c.rate);
    std::vector<float> kept;
    uint32_t seed = 12345;
    for (long start = 0; start < total; start += BLOCK) {
        ev.clear();
        const double t0 = start / c.rate;
        if (c.bassSweep && t0 <= 4.0) ev.paramValue(3, t0 < 2.0 ? 5 * t0 : 5 * (4.0 - t0));
        for (uint32_t i = 0; i < BLOCK; ++i) {
            const double x = inputSample((start + i) / c.rate, seed);
            in.set(0, i, x);
            in.set(1, i, x);
        }
        inst.process(BLOCK, &in, &out, &ev, nullptr);
        for (uint32_t i = 0; i < BLOCK; ++i)
            if ((start + i) % every == 7) kept.push_back(static_cast<float>(out.sample(0, i)));
    }
    inst.plugin->stop_processing(inst.plugin);
    inst.plugin->deactivate(inst.plugin);
    return kept;
}

std::string referencePath(const Case& c) {
    return std::string(KORVEL_SOURCE_DIR) + "/tests/perf/reference/" + c.name + ".f32";
}

std::vector<float> readReference(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<float> v;
    unsigned char b[4];
    while (f.read(reinterpret_cast<char*>(b), 4)) {
        const uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
        float x;
        std::memcpy(&x, &u, 4);
        v.push_back(x);
    }
    return v;
}

void writeReference(const std::string& path, const std::vector<float>& v) {
    std::ofstream f(path, std::ios::binary);
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        f.write(reinterpret_cast<const char*>(b), 4);
    }
}

}  // namespace

TEST(ReferenceRender, OutputMatchesStoredReferenceWithinOnePartInABillion) {
    const bool write = std::getenv("KORVEL_WRITE_REFERENCE") != nullptr;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = renderCase(c);
        if (write) {
            writeReference(referencePath(c), got);
            continue;
        }
        const std::vector<float> ref = readReference(referencePath(c));
        ASSERT_EQ(got.size(), ref.size()) << "reference " << referencePath(c);
        double diff = 0, energy = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_TRUE(std::isfinite(got[i])) << "sample " << i;
            const double d = double(got[i]) - double(ref[i]);
            diff += d * d;
            energy += double(ref[i]) * ref[i];
        }
        ASSERT_GT(energy, 0.0);  // a silent render would prove nothing
        EXPECT_LE(std::sqrt(diff / energy), 1e-9);
    }
}
