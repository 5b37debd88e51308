// The loaded .clap driven the way a plug-in validator drives it: every host rate from
// 1 kHz to 768 kHz, fractional ones included, block sizes from 1 to 16384, 32- and 64-bit
// buffers in and out of place, no transport, and parameter events of any id, value and
// space. Every output sample must be written, finite and not subnormal, and the echo
// must still sound at every rate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "tests/plugin/fixture.h"
#include "tests/reliability/fixture.h"

namespace {

constexpr uint32_t MAX_BLOCK = 16384;
constexpr double ECHO_MS = 148.79649890590809;  // head 2, the one playing by default

struct Rate {
    double hz;
    uint32_t maxFrames;  // what activation announces; a smaller one makes blocks grow the buffers
};

// The first, the last, the fractional and the ones at either side of a change of the
// internal rates (88 kHz, 176.4 kHz, 352.8 kHz).
const Rate RATES[] = {
    {1000, MAX_BLOCK},     {1500.5, 64},        {8000, MAX_BLOCK},    {11025, MAX_BLOCK},    {22050.5, MAX_BLOCK},
    {44100, MAX_BLOCK},    {48000, 1},          {87999.5, MAX_BLOCK}, {88000, MAX_BLOCK},    {96000, MAX_BLOCK},
    {176399.9, MAX_BLOCK}, {176400, 4096},      {192000, MAX_BLOCK},  {352799.5, MAX_BLOCK}, {384000, MAX_BLOCK},
    {705600, MAX_BLOCK},   {768000, MAX_BLOCK},
};

// Windowed tone burst of 20 ms at the start, silence after.
std::vector<double> burst(double rate, double seconds) {
    std::vector<double> s(static_cast<size_t>(seconds * rate), 0.0);
    const double f = std::min(1000.0, rate / 8);
    const size_t n = static_cast<size_t>(0.02 * rate);
    for (size_t i = 0; i < n && i < s.size(); ++i)
        s[i] =
            0.3 * std::sin(2 * std::numbers::pi * f * i / rate) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    return s;
}

double rmsBetween(const std::vector<double>& x, double rate, double fromMs, double toMs) {
    const size_t a = static_cast<size_t>(fromMs * 1e-3 * rate);
    const size_t b = std::min(x.size(), static_cast<size_t>(toMs * 1e-3 * rate));
    double s = 0;
    for (size_t i = a; i < b; ++i) s += x[i] * x[i];
    return b > a ? std::sqrt(s / (b - a)) : 0;
}

struct Sweep : ::testing::TestWithParam<Rate> {
    host::Host host;
    host::Instance inst{library(), host};
    const clap_plugin_t* p = inst.plugin;
    std::mt19937 rng{static_cast<uint32_t>(GetParam().hz * 10)};
    size_t badSamples = 0;

    // Blocks of the signal through the first channel of a stereo 32-bit input; returns channel 0 of the output.
    std::vector<double> play(const std::vector<double>& x, uint32_t block) {
        host::MainPorts b(2, 2, block, false, false);
        std::vector<double> y;
        for (size_t start = 0; start < x.size(); start += block) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, x.size() - start));
            for (uint32_t i = 0; i < n; ++i) {
                b.in.set(0, i, x[start + i]);
                b.in.set(1, i, x[start + i]);
            }
            host::processBlock(p, n, &b.in, &b.out);
            for (uint32_t i = 0; i < n; ++i) y.push_back(b.out.sample(0, i));
        }
        return y;
    }

    // The burst comes back from head 2 well above what precedes it.
    void expectEcho(const char* when) {
        const double rate = GetParam().hz;
        const std::vector<double> y = play(burst(rate, 0.25), 256);
        const double latencyMs = 1e3 * ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(p) / rate;
        const double before = rmsBetween(y, rate, 70 + latencyMs, 130 + latencyMs);
        const double echo = rmsBetween(y, rate, ECHO_MS - 5 + latencyMs, ECHO_MS + 45 + latencyMs);
        EXPECT_GT(echo, 1e-3) << when << " at " << rate << " Hz";
        EXPECT_GT(echo, 5 * before) << when << " at " << rate << " Hz";
    }

    template <class T>
    const T* ext(const char* id) const {
        return inst.ext<T>(id);
    }

    // Parameter events of any id, value and space, at sorted random times, with a note
    // event among them now and then.
    void randomEvents(host::InputEvents& ev, uint32_t frames) {
        ev.clear();
        const int n = std::uniform_int_distribution<int>(0, 6)(rng);
        std::vector<uint32_t> times(n);
        for (auto& t : times) t = std::uniform_int_distribution<uint32_t>(0, frames - 1)(rng);
        std::sort(times.begin(), times.end());
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e300,
                                   -1e300,
                                   4.9e-324,
                                   -0.0};
        for (uint32_t t : times) {
            const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
            if (kind == 0) {
                clap_event_note_t note{};
                note.header = {sizeof note, t, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
                note.key = 60;
                note.velocity = 1;
                ev.raw(&note, sizeof note);
                continue;
            }
            const clap_id id = std::uniform_int_distribution<clap_id>(0, kind == 1 ? UINT32_MAX : 27)(rng);
            double v;
            if (kind == 2)
                v = specials[std::uniform_int_distribution<int>(0, 6)(rng)];
            else if (id < PARAM_COUNT)
                v = std::uniform_real_distribution<double>(PARAM_TABLE[id].min - 5, PARAM_TABLE[id].max + 5)(rng);
            else
                v = std::uniform_real_distribution<double>(-10, 10)(rng);
            const uint16_t space = kind == 3 ? static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(rng))
                                             : CLAP_CORE_EVENT_SPACE_ID;
            ev.paramValue(id, v, t, space);
        }
    }

    // Input of this block: silence, quiet or loud noise, a subnormal, or a stray NaN.
    void fillInput(host::MainPorts& b, uint32_t frames) {
        const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
        const double amp = kind == 0 ? 0 : kind == 1 ? 1e-3 : kind == 2 ? 1.0 : 0.1;
        std::uniform_real_distribution<double> u(-amp, amp);
        for (uint32_t c = 0; c < b.in.buffer.channel_count; ++c)
            for (uint32_t i = 0; i < frames; ++i) b.in.set(c, i, u(rng));
        if (kind == 4) b.in.set(0, frames / 2, 1e-310);
        if (kind == 5) b.in.set(0, frames / 2, std::numeric_limits<double>::quiet_NaN());
    }

    void runBlock(uint32_t frames, host::InputEvents& ev, host::OutputEvents& out) {
        const bool is64 = rng() & 1, inPlace = (rng() & 3) == 0;
        const uint32_t chIn = 1 + (rng() & 1), chOut = 1 + (rng() & 1);
        host::MainPorts b(chIn, chOut, frames, is64, inPlace);
        fillInput(b, frames);
        // In place the input is the output's memory; out of place it starts as NaN, so a
        // sample left unwritten shows.
        if (!inPlace)
            for (uint32_t c = 0; c < chOut; ++c)
                for (uint32_t i = 0; i < frames; ++i) b.out.set(c, i, std::numeric_limits<double>::quiet_NaN());
        randomEvents(ev, frames);
        const clap_process_status s = host::processBlock(p, frames, &b.in, &b.out, &ev.list, &out.list);
        EXPECT_EQ(s, CLAP_PROCESS_CONTINUE);
        for (uint32_t c = 0; c < chOut; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                if (!rel::usable(b.out.sample(c, i))) ++badSamples;
    }
};

TEST_P(Sweep, EverySampleWrittenFiniteAndNormalAndTheEchoSounds) {
    const Rate r = GetParam();
    ASSERT_TRUE(p->activate(p, r.hz, 1, r.maxFrames)) << r.hz;
    ASSERT_TRUE(p->start_processing(p));
    expectEcho("after activation");

    std::vector<uint32_t> sizes = {1,    2,    3,    5,    8,    13,   31,   32,    33,       63,
                                   64,   65,   127,  128,  129,  255,  256,  257,   511,      512,
                                   1000, 1023, 1024, 2048, 4095, 4096, 8192, 16383, MAX_BLOCK};
    for (int i = 0; i < 12; ++i) sizes.push_back(std::uniform_int_distribution<uint32_t>(1, MAX_BLOCK)(rng));
    for (int i = 0; i < 24; ++i) sizes.push_back(std::uniform_int_distribution<uint32_t>(1, 300)(rng));
    std::shuffle(sizes.begin(), sizes.end(), rng);

    host::InputEvents ev;
    host::OutputEvents out;
    for (size_t k = 0; k < sizes.size(); ++k) {
        runBlock(sizes[k], ev, out);
        if (k % 9 == 4) p->reset(p);
        if (k % 11 == 7) {  // an empty block and a flush between two blocks, as hosts do
            host::MainPorts b(2, 2, 1, false, false);
            host::processBlock(p, 0, &b.in, &b.out);
            inst.params->flush(p, &ev.list, &out.list);
        }
    }
    EXPECT_EQ(badSamples, 0u) << r.hz << " Hz";

    // Back to the defaults: whatever the events did, the echo has to come back.
    ASSERT_TRUE(inst.load(""));
    p->reset(p);
    // The knobs glide home in 100 update chunks, the drum speed and the heads within 2.5 s.
    const double settle = 2.5 + 100.0 * std::max(32.0, r.hz * 32 / 48000) / r.hz;
    play(std::vector<double>(static_cast<size_t>(settle * r.hz), 0.0), 4096);
    p->reset(p);
    expectEcho("after the sweep");
    p->stop_processing(p);
    p->deactivate(p);
}

INSTANTIATE_TEST_SUITE_P(HostRates, Sweep, ::testing::ValuesIn(RATES), [](const auto& info) {
    char name[32];
    std::snprintf(name, sizeof name, "%.1f", info.param.hz);
    std::string s = name;
    std::replace(s.begin(), s.end(), '.', '_');
    return "Hz" + s;
});

// Rates no drum ring can hold, and no rates at all: activation fails and leaves an
// instance that writes silence and activates normally afterwards.
TEST(HostRates, ActivationRefusesRatesNoDrumCanHold) {
    host::Host h;
    host::Instance inst(library(), h);
    const clap_plugin_t* p = inst.plugin;
    for (double rate : {0.0, -48000.0, double(NAN), double(INFINITY), 1e15, 1e300}) {
        EXPECT_FALSE(p->activate(p, rate, 1, 256)) << rate;
        host::MainPorts b(2, 2, 64, false, false);
        b.in.set(0, 0, 0.5);
        b.out.set(0, 0, 0.5);
        host::processBlock(p, 64, &b.in, &b.out);
        EXPECT_EQ(b.out.sample(0, 0), 0.0) << rate;
    }
    EXPECT_TRUE(p->activate(p, 48000, 1, 256));
    p->deactivate(p);
}

}  // namespace
