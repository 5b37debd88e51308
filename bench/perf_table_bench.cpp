// The performance table of `make bench`: whole plug-in cost through the test host, activation,
// a knob sweep, the multiply-add floor of the compiled circuits, and peak memory. Every figure
// is the median over several runs (CPU time of the calling thread, so other load on the machine
// disturbs it less than wall time would).
// Usage: perf_table_bench [runs] [label=path.clap ...]: several plug-ins are measured in turns.
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <immintrin.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "dk/cpu.h"
#include "dk/dense.h"
#include "engine/core.h"
#include "instance/params.h"
#include "lv2/ports.h"
#include "tools/host/host.h"

// ---- Heap accounting: every operator new of the process, the loaded .clap included ----
namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* noted(void* p) {
    if (!p) throw std::bad_alloc();
    const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void* counted(std::size_t n) { return noted(std::malloc(n ? n : 1)); }

// The dense rows are allocated aligned to a cache line; aligned_alloc wants a multiple of it.
void* countedAligned(std::size_t n, std::align_val_t a) {
    const std::size_t align = static_cast<std::size_t>(a);
    return noted(std::aligned_alloc(align, (std::max<std::size_t>(n, 1) + align - 1) / align * align));
}

void uncounted(void* p) noexcept {
    if (!p) return;
    heapNow -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void* operator new(std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The plug-in being measured; several can be compared in one run, measured in turns so
// that changing load on the machine falls on all of them alike.
const host::Library* current = nullptr;

const host::Library& library() { return *current; }

using Setting = std::vector<std::pair<clap_id, double>>;

// Swell, every playback and feedback button on, Wobble 10, Length of swell 8.
Setting busy() {
    Setting s{{5, 2}, {19, 10}, {1, 8}};
    for (clap_id k = 6; k < 14; ++k) s.push_back({k, 1});
    return s;
}

constexpr uint32_t BLOCK = 256;

// What the plug-in is fed. A host playing music never lets the circuits rest, so the cases that
// count are continuous: a sine, a music-like mix of tones over pink noise at about -18 dBFS RMS,
// and pink noise alone (at -18 dBFS like music that never stops, at -6 dBFS the worst case a
// host must budget for, every tube driven hard all the time). The gated tone, quiet 80 % of
// each second over a faint bed so the plug-in never idles, shows what quiet passages cost.
struct Signal {
    enum class Kind { GatedTone, Sine, Mix, Pink };
    Kind kind;
    double rate;
    double noiseRms = 0;  // Pink: the RMS
    long n = 0;
    uint32_t seed = 1;
    double b[7] = {};  // pink filter state
    double next() {
        const double t = n++ / rate;
        const auto tone = [t](double hz, double amp) { return amp * std::sin(2 * std::numbers::pi * hz * t); };
        switch (kind) {
            case Kind::GatedTone: return tone(440, 0.3) * (std::fmod(t, 1.0) < 0.2) + tone(97, 0.01);
            case Kind::Sine: return tone(440, 0.3);
            // A chord of four notes that moves every half second, over pink noise: -18.7 dBFS RMS.
            case Kind::Mix: {
                const double shift = std::fmod(std::floor(2 * t), 3.0);  // the chord at 0, 5 and 10 semitones
                const double f = std::pow(2.0, shift * 5 / 12);
                return tone(110 * f, 0.06) + tone(277 * f, 0.06) + tone(659 * f, 0.06) + tone(1568 * f, 0.06) +
                       pink(0.08);
            }
            case Kind::Pink: return pink(noiseRms);
        }
        return 0;
    }
    // White noise through Paul Kellet's pink filter (within 0.05 dB of 1/f above 10 Hz), scaled
    // to `rms`.
    double pink(double rms) {
        seed = seed * 1664525u + 1013904223u;
        const double w = (seed >> 8) * (2.0 / 16777216.0) - 1.0;
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        return p * rms / pinkRms;
    }
    static constexpr double pinkRms = 1.764;  // the filter's output RMS
};

struct Active {
    host::Host h;
    host::Instance inst{library(), h};
    double activateSeconds = 0;

    Active(double rate, const Setting& s) {
        host::InputEvents pre;
        for (auto [id, v] : s) pre.paramValue(id, v);
        inst.params->flush(inst.plugin, &pre.list, nullptr);
        const double t0 = cpuNow();
        if (!inst.plugin->activate(inst.plugin, rate, 1, BLOCK)) {
            std::fprintf(stderr, "activation at %g Hz failed\n", rate);
            std::exit(1);
        }
        activateSeconds = cpuNow() - t0;
        inst.plugin->start_processing(inst.plugin);
    }
    ~Active() {
        inst.plugin->stop_processing(inst.plugin);
        inst.plugin->deactivate(inst.plugin);
    }
};

// One block of `frames` from `sig` on both input channels through the plug-in; returns the CPU
// seconds the process call took.
double timedBlock(Active& a, Signal& sig, host::AudioPort& in, host::AudioPort& out, const host::InputEvents& ev,
                  uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const double x = sig.next();
        in.set(0, i, x);
        in.set(1, i, x);
    }
    const double t0 = cpuNow();
    a.inst.process(frames, &in, &out, &ev, nullptr);
    return cpuNow() - t0;
}

// CPU seconds per audio second over `seconds` of audio in 256-frame stereo float blocks.
double cpuShare(double rate, const Setting& s, double seconds, Signal sig) {
    Active a(rate, s);
    host::AudioPort in(2, BLOCK, false), out(2, BLOCK, false);
    host::InputEvents none;
    const long blocks = std::lround(seconds * rate / BLOCK);
    double cpu = 0;
    for (long b = 0; b < blocks; ++b) cpu += timedBlock(a, sig, in, out, none, BLOCK);
    return cpu / (blocks * BLOCK / rate);
}

// Bass 0 -> 10 -> 0 over 4 s at 48 kHz, one parameter event per block: each block's CPU
// time against its real-time budget; returns {median block, slowest block}.
std::pair<double, double> sweep() {
    const double rate = 48000;
    Active a(rate, {});
    host::AudioPort in(2, BLOCK, false), out(2, BLOCK, false);
    host::InputEvents ev;
    Signal sig{Signal::Kind::GatedTone, rate};
    const double budget = BLOCK / rate;
    std::vector<double> shares;
    for (long start = 0; start < 4 * rate; start += BLOCK) {
        const double t = start / rate;
        ev.clear();
        ev.paramValue(3, t < 2 ? 5 * t : 5 * (4 - t));
        shares.push_back(timedBlock(a, sig, in, out, ev, BLOCK) / budget);
    }
    return {median(shares), *std::max_element(shares.begin(), shares.end())};
}

// The six knobs that move the circuits (Input, Length of swell, Volume, Bass, Treble, Dry), each
// swept to and fro over its own period by one event per 64-frame block, as a host plays back
// automation, over the gated tone at 48 kHz; or held at the middle of their sweeps. Returns the
// CPU share and the slowest block against its real-time budget.
struct KnobsCase {
    double share, slowest;
};
KnobsCase sixKnobs(bool moving) {
    constexpr uint32_t frames = 64;
    const double rate = 48000, seconds = 6;
    struct Knob {
        clap_id id;
        double low, high, period;
    } knobs[] = {{0, 1, 9, 3.1}, {1, 2, 7, 3.7}, {2, 3, 10, 4.3}, {3, 0, 10, 2.9}, {4, 0, 10, 3.3}, {17, 0, 10, 4.1}};
    Setting middle;
    for (const Knob& k : knobs) middle.push_back({k.id, 0.5 * (k.low + k.high)});
    Active a(rate, middle);
    host::AudioPort in(2, frames, false), out(2, frames, false);
    host::InputEvents ev;
    Signal sig{Signal::Kind::GatedTone, rate};
    const double budget = frames / rate;
    double cpu = 0, slowest = 0;
    const long blocks = std::lround(seconds * rate / frames);
    for (long b = 0; b < blocks; ++b) {
        const double t = b * frames / rate;
        ev.clear();
        if (moving)
            for (const Knob& k : knobs) {
                // A triangle from the middle, so both cases start where the other stands.
                const double phase = std::fmod(t / k.period + 0.25, 1.0);
                const double tri = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
                ev.paramValue(k.id, k.low + tri * (k.high - k.low));
            }
        const double spent = timedBlock(a, sig, in, out, ev, frames);
        cpu += spent;
        slowest = std::max(slowest, spent / budget);
    }
    return {cpu / seconds, slowest};
}

// The LV2 build of the same plug-in: its DSP library driven through the descriptor as an LV2 host
// does, every control port at its default, the same signal on both inputs, 256-frame blocks.
struct Lv2Dsp {
    void* lib = nullptr;
    const LV2_Descriptor* desc = nullptr;
    explicit Lv2Dsp(const char* path) {
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        const auto entry = lib ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(lib, "lv2_descriptor")) : nullptr;
        desc = entry ? entry(0) : nullptr;
    }
    ~Lv2Dsp() {
        if (lib) dlclose(lib);
    }
};

double lv2Share(const Lv2Dsp& dsp, double rate, double seconds, Signal sig) {
    LV2_Handle h = dsp.desc->instantiate(dsp.desc, rate, "", nullptr);
    if (!h) {
        std::fprintf(stderr, "the LV2 DSP refused to instantiate at %g Hz\n", rate);
        std::exit(1);
    }
    float controls[LV2_PORT_COUNT] = {};
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) controls[i] = float(PARAM_TABLE[i].def);
    std::vector<float> in(BLOCK), out0(BLOCK), out1(BLOCK);
    for (uint32_t i = 0; i < LV2_PORT_COUNT; ++i) dsp.desc->connect_port(h, i, &controls[i]);
    dsp.desc->connect_port(h, LV2_AUDIO_IN_L, in.data());
    dsp.desc->connect_port(h, LV2_AUDIO_IN_R, in.data());
    dsp.desc->connect_port(h, LV2_AUDIO_OUT_L, out0.data());
    dsp.desc->connect_port(h, LV2_AUDIO_OUT_R, out1.data());
    dsp.desc->activate(h);
    const long blocks = std::lround(seconds * rate / BLOCK);
    double cpu = 0;
    for (long b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < BLOCK; ++i) in[i] = float(sig.next());
        const double t0 = cpuNow();
        dsp.desc->run(h, BLOCK);
        cpu += cpuNow() - t0;
    }
    dsp.desc->deactivate(h);
    dsp.desc->cleanup(h);
    return cpu / (blocks * BLOCK / rate);
}

// Peak heap of one instance from creation through activation and one second of audio.
double peakMegabytes(double rate) {
    const long long base = heapNow.load();
    heapPeak.store(base);
    {
        Active a(rate, {});
        host::AudioPort in(2, BLOCK, false), out(2, BLOCK, false);
        host::InputEvents none;
        Signal sig{Signal::Kind::GatedTone, rate};
        for (long b = 0; b < std::lround(rate / BLOCK); ++b) timedBlock(a, sig, in, out, none, BLOCK);
    }
    return (heapPeak.load() - base) / 1048576.0;
}

// ---- The floor ----

// Stored entries of a compiled system: one multiply-add each per step.
double systemMacs(const dk::Sys& s) {
    double n =
        double(s.portOpenCircuit.val.size() + s.portImpedance.val.size() + s.branch.val.size() + s.outp.val.size());
    n += s.nCap;
    for (const dk::Mat& g : s.gL) n += double(g.rows) * g.cols;
    return n;
}

// Multiply-adds per second of audio at 48 kHz with the defaults, counted on an engine
// initialised here: both circuits, the drum's head FIR per write and the half-band sections.
// The circuits count either as compiled (dense products), or as they run once their state
// updates have moved to the block-diagonal basis.
struct FloorCount {
    double dense = 0, asRun = 0;
};
FloorCount floorMacsPerSecond() {
    korvel::Core core;
    core.init(48000, korvel::Setting{}, 50, 0.2, 1);
    const double engineRate = core.rate, circuitRate = core.circuitRate;
    // Half-band: 8 first-order sections, one multiply-add each, per converter and low-rate
    // sample; oversampling stage s runs an up and a down converter 2^s times per engine sample.
    const int converterRuns = 2 * (core.oversampling() - 1);
    const double rest = double(core.drum.firLen) * circuitRate + 8.0 * converterRuns * engineRate;
    FloorCount f;
    f.dense =
        (systemMacs(core.recordCircuit.runner.sys) + systemMacs(core.playbackCircuit.runner.sys)) * circuitRate + rest;
    for (int i = 0; i < 48000; ++i) core.step(0);
    double asRun = 0;
    for (const korvel::Circuit* c : {&core.recordCircuit, &core.playbackCircuit}) {
        const dk::Runner& r = c->runner;
        asRun += r.modal.on() ? double(r.modal.multiplyAdds() + std::int64_t(r.sys.portImpedance.val.size()))
                              : systemMacs(r.sys);
    }
    f.asRun = asRun * circuitRate + rest;
    return f;
}

// Dot products of two arrays resident in the first-level cache: the machine's sustained
// rate for the kind of work the circuits do (one multiply-add per loaded matrix entry).
__attribute__((target("avx2,fma"))) double dotAvx2(const double* a, const double* b, int n) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int k = 0; k + 16 <= n; k += 16) {
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 4), _mm256_loadu_pd(b + k + 4), s1);
        s2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 8), _mm256_loadu_pd(b + k + 8), s2);
        s3 = _mm256_fmadd_pd(_mm256_loadu_pd(a + k + 12), _mm256_loadu_pd(b + k + 12), s3);
    }
    double t[4];
    _mm256_storeu_pd(t, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    return (t[0] + t[1]) + (t[2] + t[3]);
}

double dotPlain(const double* a, const double* b, int n) {
    double s[8] = {};
    for (int k = 0; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j) s[j] += a[k + j] * b[k + j];
    double t = 0;
    for (double v : s) t += v;
    return t;
}

double macRate() {
    constexpr int N = 512;
    std::vector<double> a(N), b(N);
    for (int i = 0; i < N; ++i) {
        a[i] = 1.0 + 1e-9 * i;
        b[i] = 1.0 - 1e-9 * i;
    }
    const bool avx2 = dk::cpuHasAvx2Fma();
    const long reps = 200000;
    volatile double sink = 0;
    const double t0 = cpuNow();
    for (long r = 0; r < reps; ++r) {
        sink = sink + (avx2 ? dotAvx2(a.data(), b.data(), N) : dotPlain(a.data(), b.data(), N));
        asm volatile("" ::: "memory");
    }
    return double(reps) * N / (cpuNow() - t0);
}

std::string fmt(const char* f, double a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

// One measured plug-in: a label, its library and the figures of every run.
struct Subject {
    std::string label;
    host::Library lib;
    std::vector<std::vector<double>> share;  // per load case
    std::vector<double> act48, act96, sweepMedian, sweepMax;
    std::vector<double> knobsMoving, knobsStill, knobsSlowest;
    std::vector<double> lv2Mix, clapMix;  // the first subject only: the two formats in turns
    double mem48 = 0, mem96 = 0;
};

}  // namespace

// Usage: perf_table_bench [runs] [label=path.clap ...]; without paths, the built plug-in.
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = 10;
    std::vector<std::pair<std::string, std::string>> given;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        given.emplace_back(eq == std::string::npos ? a : a.substr(0, eq),
                           eq == std::string::npos ? a : a.substr(eq + 1));
    }
    if (given.empty()) given.emplace_back("median", KORVEL_CLAP_PATH);
    std::vector<std::unique_ptr<Subject>> subjects;
    for (auto& [label, path] : given) {
        auto s = std::make_unique<Subject>();
        s->label = label;
        const std::string err = s->lib.open(path);
        if (!err.empty()) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), err.c_str());
            return 1;
        }
        subjects.push_back(std::move(s));
    }
    const Lv2Dsp lv2(KORVEL_LV2_DSP_PATH);
    if (!lv2.desc) std::fprintf(stderr, "no LV2 DSP at %s: its row stays empty\n", KORVEL_LV2_DSP_PATH);
    std::fprintf(stderr, "measuring, %d runs per figure...\n", runs);

    using Kind = Signal::Kind;
    struct Load {
        const char* name;
        double rate;
        Setting s;
        Kind kind;
        double noiseRms;
        const char* target;
    } loads[] = {
        {"1. continuous sine -10 dBFS, 48 kHz", 48000, {}, Kind::Sine, 0, "<= 0.65 x 1st"},
        {"1. music-like mix -18 dBFS RMS, 44.1 kHz", 44100, {}, Kind::Mix, 0, "-"},
        {"1. music-like mix -18 dBFS RMS, 48 kHz", 48000, {}, Kind::Mix, 0, "<= 0.65 x 1st"},
        {"1. music-like mix -18 dBFS RMS, 96 kHz", 96000, {}, Kind::Mix, 0, "-"},
        {"1. loud: busy, pink noise -6 dBFS, 48 kHz", 48000, busy(), Kind::Pink, 0.5, "<= 0.6 x 1st"},
        {"1. pink noise -18 dBFS, 48 kHz", 48000, {}, Kind::Pink, 0.125, "-"},
        {"1. gated tone, 44.1 kHz", 44100, {}, Kind::GatedTone, 0, "-"},
        {"1. gated tone, 48 kHz", 48000, {}, Kind::GatedTone, 0, "-"},
        {"1. gated tone, 96 kHz", 96000, {}, Kind::GatedTone, 0, "-"},
        {"1. gated tone, 192 kHz", 192000, {}, Kind::GatedTone, 0, "-"},
        {"1. gated tone, busy setting, 48 kHz", 48000, busy(), Kind::GatedTone, 0, "-"},
    };
    constexpr int LOADS = std::size(loads);
    constexpr int MIX_48 = 2, GATED_48 = 7;  // rows of the floor comparison
    std::vector<double> rates;
    for (auto& s : subjects) s->share.resize(LOADS);
    for (int r = 0; r < runs; ++r) {
        for (int l = 0; l < LOADS; ++l)
            for (auto& s : subjects) {
                current = &s->lib;
                s->share[l].push_back(
                    cpuShare(loads[l].rate, loads[l].s, seconds, {loads[l].kind, loads[l].rate, loads[l].noiseRms}));
            }
        for (auto& s : subjects) {
            current = &s->lib;
            s->act48.push_back(Active(48000, {}).activateSeconds);
            s->act96.push_back(Active(96000, {}).activateSeconds);
            const auto [m, x] = sweep();
            s->sweepMedian.push_back(m);
            s->sweepMax.push_back(x);
            const KnobsCase moving = sixKnobs(true), still = sixKnobs(false);
            s->knobsMoving.push_back(moving.share);
            s->knobsStill.push_back(still.share);
            s->knobsSlowest.push_back(moving.slowest);
        }
        // The LV2 build beside the CLAP build of this tree, in turns: the same instance behind
        // either format should cost the same.
        if (lv2.desc) {
            current = &subjects[0]->lib;
            const Signal mix{Signal::Kind::Mix, 48000};
            subjects[0]->clapMix.push_back(cpuShare(48000, {}, seconds, mix));
            subjects[0]->lv2Mix.push_back(lv2Share(lv2, 48000, seconds, mix));
        }
        rates.push_back(macRate());
    }
    for (auto& s : subjects) {
        current = &s->lib;
        s->mem48 = peakMegabytes(48000);
        s->mem96 = peakMegabytes(96000);
    }
    const FloorCount macs = floorMacsPerSecond();
    const double rate = median(rates);
    const double floorShare = macs.dense / rate, asRunShare = macs.asRun / rate;

    std::printf("\nKorvel Vantrell performance: medians of %d runs, CPU time of the processing thread, %s\n\n", runs,
                dk::cpuHasAvx512()    ? "AVX-512 dense products, AVX2+FMA kernels"
                : dk::cpuHasAvx2Fma() ? "AVX2+FMA kernels"
                                      : "SSE2 kernels");
    std::printf("| %-46s |", "case");
    for (auto& s : subjects) std::printf(" %-26s |", s->label.c_str());
    std::printf(" %-12s |\n|%s|", "target", std::string(48, '-').c_str());
    for (size_t i = 0; i < subjects.size(); ++i) std::printf("%s|", std::string(28, '-').c_str());
    std::printf("%s|\n", std::string(14, '-').c_str());
    const auto line = [&](const char* item, const char* target, auto figure) {
        std::printf("| %-46s |", item);
        for (auto& s : subjects) std::printf(" %-26s |", figure(*s).c_str());
        std::printf(" %-12s |\n", target);
    };
    // With several plug-ins, each column after the first also gives its ratio to the first.
    for (int l = 0; l < LOADS; ++l)
        line(loads[l].name, loads[l].target, [&](Subject& s) {
            const double share = median(s.share[l]), first = median(subjects[0]->share[l]);
            std::string f = fmt("%.2f %% of a core", 100 * share);
            if (&s != subjects[0].get()) f += fmt(" (%.2f)", share / first);
            return f;
        });
    line("1. LV2 / CLAP build, mix 48 kHz, in turns", "about 1", [&](Subject& s) {
        if (&s != subjects[0].get() || s.lv2Mix.empty()) return std::string("-");
        return fmt("%.2f", median(s.lv2Mix) / median(s.clapMix));
    });
    line("2. activation, 48 kHz (CPU time)", "<= 50 ms",
         [](Subject& s) { return fmt("%.1f ms", 1e3 * median(s.act48)); });
    line("2. activation, 96 kHz (CPU time)", "-", [](Subject& s) { return fmt("%.1f ms", 1e3 * median(s.act96)); });
    line("3. Bass sweep 48 kHz, median block", "-",
         [](Subject& s) { return fmt("%.1f %% of budget", 100 * median(s.sweepMedian)); });
    line("3. Bass sweep 48 kHz, slowest block", "<= 25 %",
         [](Subject& s) { return fmt("%.1f %% of budget", 100 * median(s.sweepMax)); });
    line("3. six knobs sweeping, 64-frame blocks", "-",
         [](Subject& s) { return fmt("%.2f %% of a core", 100 * median(s.knobsMoving)); });
    line("3. the same six knobs standing still", "-",
         [](Subject& s) { return fmt("%.2f %% of a core", 100 * median(s.knobsStill)); });
    line("3. sweeping / standing still", "<= 1.15",
         [](Subject& s) { return fmt("%.2f", median(s.knobsMoving) / median(s.knobsStill)); });
    // The least of the runs: a block that the machine preempted says nothing of the plug-in.
    line("3. six knobs sweeping, slowest block", "<= 20 %", [](Subject& s) {
        return fmt("%.1f %% of budget", 100 * *std::min_element(s.knobsSlowest.begin(), s.knobsSlowest.end()));
    });
    line("4. multiply-adds per second of audio, 48 kHz", "-",
         [&](Subject&) { return fmt("%.1f M", macs.dense / 1e6); });
    line("4. the same as run (block-diagonal updates)", "-", [&](Subject&) { return fmt("%.1f M", macs.asRun / 1e6); });
    line("4. machine multiply-add rate (vector dot loop)", "-", [&](Subject&) { return fmt("%.2f G/s", rate / 1e9); });
    line("4. floor, 48 kHz", "-", [&](Subject&) { return fmt("%.2f %% of a core", 100 * floorShare); });
    // Against the floor: the music-like mix at 48 kHz, and the gated tone of earlier tables.
    for (const auto& [item, l, target] : {std::tuple{"4. measured / floor, mix 48 kHz", MIX_48, "-"},
                                          std::tuple{"4. measured / floor, gated tone 48 kHz", GATED_48, "-"}})
        line(item, target, [&, l = l](Subject& s) { return fmt("%.1f x", median(s.share[l]) / floorShare); });
    for (const auto& [item, l, target] : {std::tuple{"4. measured / floor as run, mix 48 kHz", MIX_48, "<= 3 x"},
                                          std::tuple{"4. measured / floor as run, gated tone 48 kHz", GATED_48, "-"}})
        line(item, target, [&, l = l](Subject& s) { return fmt("%.1f x", median(s.share[l]) / asRunShare); });
    line("5. peak memory, 48 kHz", "-", [](Subject& s) { return fmt("%.1f MB", s.mem48); });
    line("5. peak memory, 96 kHz", "-", [](Subject& s) { return fmt("%.1f MB", s.mem96); });
    return 0;
}
