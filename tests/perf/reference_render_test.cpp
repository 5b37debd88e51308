// The sound's guard for speed work: fixed 10 s renders through the built .clap against two
// sets of stored renders.
// - The references (tests/perf/reference/): a change that only reorders rounding (fused
//   multiply-adds, vector sums) moves the output by at most 1e-6 relative RMS.
// - The converged references (tests/perf/reference/converged/): the same passages with the
//   Newton tolerance 1000 times tighter. The output's distance to them is the solver's own
//   error; a change may move the output, but that distance must not grow past the figure
//   stored for each passage below.
// The renders keep every 32nd output sample at 48 kHz (every 64th at 96, 128th at 192 kHz) as
// little-endian float32; any change of the result shows in all samples after it.
// To write the references anew after an intended change of the sound (the commit says why
// and gives the distances):
//   KORVEL_WRITE_REFERENCE=1 tests_perf --gtest_filter='ReferenceRender*'
// and the converged ones after a change of the model: make converged-reference.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/fixture.h"

namespace {

struct Case {
    const char* name;
    double rate;
    std::vector<std::pair<clap_id, double>> setting;  // before activation
    bool bassSweep;                                   // Bass 0 -> 10 -> 0 over the first 4 s
    // Largest relative RMS distance to the converged reference: the solver's error as
    // measured when the contract was set, with a 5 % margin; lowered as the solver improves.
    double convergedDistance;
};

// The busy setting: Swell, every playback and feedback button on, Wobble 10, Length of swell 8.
std::vector<std::pair<clap_id, double>> busy() {
    std::vector<std::pair<clap_id, double>> s{{5, 2}, {19, 10}, {1, 8}};
    for (clap_id k = 6; k < 14; ++k) s.push_back({k, 1});
    return s;
}

const Case CASES[] = {
    {"defaults_48k", 48000, {}, false, 7.22e-7},  {"busy_48k", 48000, busy(), false, 4.98e-7},
    {"defaults_96k", 96000, {}, false, 9.41e-7},  {"defaults_192k", 192000, {}, false, 7.40e-7},
    {"bass_sweep_48k", 48000, {}, true, 7.44e-7},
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

// Each passage rendered once per test program; both comparisons read the same render.
const std::vector<float>& rendered(const Case& c) {
    static std::map<std::string, std::vector<float>> renders;
    auto it = renders.find(c.name);
    if (it == renders.end()) it = renders.emplace(c.name, renderCase(c)).first;
    return it->second;
}

std::string referencePath(const Case& c, bool converged) {
    return std::string(KORVEL_SOURCE_DIR) + "/tests/perf/reference/" + (converged ? "converged/" : "") + c.name +
           ".f32";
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

// Root-mean-square of got - ref against that of ref, over every stored sample.
double relativeDistance(const std::vector<float>& got, const std::vector<float>& ref) {
    double diff = 0, energy = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const double d = double(got[i]) - double(ref[i]);
        diff += d * d;
        energy += double(ref[i]) * ref[i];
    }
    return std::sqrt(diff / energy);
}

// The render of a passage and its stored counterpart; false (with a failure) when they
// cannot be compared: a missing file, another length, a silent reference or a non-finite sample.
bool comparable(const Case& c, bool converged, std::vector<float>& ref) {
    ref = readReference(referencePath(c, converged));
    const std::vector<float>& got = rendered(c);
    EXPECT_EQ(got.size(), ref.size()) << "reference " << referencePath(c, converged);
    if (got.size() != ref.size()) return false;
    double energy = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_TRUE(std::isfinite(got[i])) << "sample " << i;
        if (!std::isfinite(got[i])) return false;
        energy += double(ref[i]) * ref[i];
    }
    EXPECT_GT(energy, 0.0);  // a silent reference would prove nothing
    return energy > 0;
}

#ifdef KORVEL_CONVERGED_BUILD
constexpr bool convergedBuild = true;
#else
constexpr bool convergedBuild = false;
#endif

}  // namespace

TEST(ReferenceRender, RoundingOnlyChangesMoveTheOutputByLessThanOnePartInAMillion) {
    if (convergedBuild) GTEST_SKIP() << "this build solves to the converged references";
    const bool write = std::getenv("KORVEL_WRITE_REFERENCE") != nullptr;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        if (write) {
            writeReference(referencePath(c, false), rendered(c));
            continue;
        }
        std::vector<float> ref;
        if (!comparable(c, false, ref)) continue;
        const double d = relativeDistance(rendered(c), ref);
        std::printf("%-16s %.3g relative RMS from the reference\n", c.name, d);
        EXPECT_LE(d, 1e-6);
    }
}

TEST(ConvergedReference, DistanceToTheConvergedSolutionDoesNotGrow) {
    if (convergedBuild) GTEST_SKIP() << "this build solves to the converged references";
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<float> ref;
        if (!comparable(c, true, ref)) continue;
        const double d = relativeDistance(rendered(c), ref);
        std::printf("%-16s %.3g relative RMS from the converged reference (at most %.3g)\n", c.name, d,
                    c.convergedDistance);
        EXPECT_LE(d, c.convergedDistance);
    }
}

#ifdef KORVEL_CONVERGED_BUILD
// Only in the build that solves 1000 times tighter (make converged-reference).
TEST(ConvergedReference, WrittenByTheTightlySolvedBuild) {
    if (!std::getenv("KORVEL_WRITE_CONVERGED")) GTEST_SKIP() << "KORVEL_WRITE_CONVERGED is not set";
    for (const Case& c : CASES) writeReference(referencePath(c, true), rendered(c));
}
#endif
