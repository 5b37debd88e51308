// Host automation over a steady tone, through the loaded .clap: a control that a host ramps
// block by block must move the sound without a zipper, and a jump must not click.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <vector>

#include "instance/params.h"
#include "tests/plugin/fixture.h"

namespace {

constexpr double RATE = 48000;
constexpr uint32_t BLOCK = 512;
constexpr double TONE_HZ = 150, TONE_AMPLITUDE = 0.1;  // -20 dBFS
constexpr double SETTLE_S = 0.6, MOVE_S = 1.0, AFTER_S = 0.5;

// Fourth-order sections of an eighth-order Butterworth high-pass at 3 kHz: what is left of
// a 150 Hz tone after it is the noise a control's steps make.
struct HighPass {
    struct Biquad {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::vector<Biquad> sections;
    explicit HighPass(double cutoff, double rate) {
        const double k = std::tan(std::numbers::pi * cutoff / rate);
        for (int s = 0; s < 4; ++s) {
            const double q = 1 / (2 * std::cos(std::numbers::pi * (2 * s + 1) / 16));
            const double n = 1 / (1 + k / q + k * k);
            sections.push_back({n, -2 * n, n, 2 * (k * k - 1) * n, (1 - k / q + k * k) * n});
        }
    }
    double run(double x) {
        for (Biquad& b : sections) x = b.run(x);
        return x;
    }
};

struct Move {
    clap_id param;
    double from, to;
    bool jump;  // one step in the middle instead of a ramp
};

// Peak of the output above 3 kHz against the output's peak, in dB, from the start of the
// move to its end plus the time its echoes take to come back.
double residualDb(const Move& m, const std::vector<std::pair<clap_id, double>>& setting) {
    host::Host h;
    host::Instance inst(library(), h);
    host::InputEvents ev;
    for (auto [id, v] : setting) ev.paramValue(id, v);
    ev.paramValue(m.param, m.from);
    inst.params->flush(inst.plugin, &ev.list, nullptr);
    EXPECT_TRUE(inst.plugin->activate(inst.plugin, RATE, 1, BLOCK));
    EXPECT_TRUE(inst.plugin->start_processing(inst.plugin));
    host::AudioPort in(2, BLOCK, false), out(2, BLOCK, false);
    HighPass hp(3000, RATE);
    const double total = SETTLE_S + MOVE_S + AFTER_S;
    double residual = 0, signal = 0;
    for (long start = 0; start < static_cast<long>(total * RATE); start += BLOCK) {
        const double t0 = start / RATE;
        ev.clear();
        if (t0 >= SETTLE_S) {
            const double a = std::min((t0 - SETTLE_S) / MOVE_S, 1.0);
            ev.paramValue(m.param, m.jump ? (a >= 0.5 ? m.to : m.from) : m.from + a * (m.to - m.from));
        }
        for (uint32_t i = 0; i < BLOCK; ++i) {
            const double t = (start + i) / RATE;
            // A tone that fades in, so its own start leaves no click on the drum.
            const double fade = std::min(t / 0.2, 1.0);
            const double x = TONE_AMPLITUDE * fade * fade * std::sin(2 * std::numbers::pi * TONE_HZ * t);
            in.set(0, i, x);
            in.set(1, i, x);
        }
        inst.process(BLOCK, &in, &out, &ev, nullptr);
        for (uint32_t i = 0; i < BLOCK; ++i) {
            const double y = out.sample(0, i);
            const double r = hp.run(y);
            if (t0 >= SETTLE_S) {
                residual = std::max(residual, std::fabs(r));
                signal = std::max(signal, std::fabs(y));
            }
        }
    }
    return 20 * std::log10(residual / signal);
}

TEST(Automation, RampsStayBelowMinusSixtyDecibelsAboveThreeKilohertzAndJumpsDoNotClick) {
    // Echo mode, so that the tone's echoes come back once and the loop adds nothing of its own.
    // With nothing moving, the drum's hiss and the tubes' harmonics sit at -72 dB by this measure
    // (-66 dB at a Level of 100 mV).
    const std::vector<std::pair<clap_id, double>> echo{{5, 0}};
    struct Case {
        const char* name;
        Move move;
        double bound;
    };
    const Case cases[] = {
        {"Output ramp", {15, -24, 12, false}, -60}, {"Level ramp", {14, 100, 800, false}, -60},
        {"Dry ramp", {17, 0, 10, false}, -60},      {"Volume ramp", {2, 0, 10, false}, -60},
        {"Output jump", {15, -6, 6, true}, -50},    {"Level jump", {14, 100, 400, true}, -50},
    };
    for (const Case& c : cases) EXPECT_LT(residualDb(c.move, echo), c.bound) << c.name;
}

}  // namespace

namespace {

// The noise a moving knob adds above 3 kHz, by a measure that a tick cannot hide in: the peak of
// the output above 3 kHz (dBFS) while the knob moves and its echoes come back, for the move and
// for the same setting held still at either end of it.
struct KnobNoise {
    double moving, still;
};

// The peak in dBFS above 3 kHz in [from, to) seconds of a render with the given host values per
// block: values(t0, events) gives the events of the block starting at t0.
template <class Values>
double highBandPeak(const std::vector<std::pair<clap_id, double>>& setting, double from, double to, Values values) {
    constexpr uint32_t block = 256;
    host::Host h;
    host::Instance inst(library(), h);
    host::InputEvents ev;
    for (auto [id, v] : setting) ev.paramValue(id, v);
    values(0.0, ev);
    inst.params->flush(inst.plugin, &ev.list, nullptr);
    EXPECT_TRUE(inst.plugin->activate(inst.plugin, RATE, 1, block));
    EXPECT_TRUE(inst.plugin->start_processing(inst.plugin));
    host::AudioPort in(2, block, false), out(2, block, false);
    HighPass hp(3000, RATE);
    double peak = 0;
    for (long start = 0; start < static_cast<long>(to * RATE); start += block) {
        const double t0 = start / RATE;
        ev.clear();
        values(t0, ev);
        for (uint32_t i = 0; i < block; ++i) {
            const double t = (start + i) / RATE;
            const double fade = std::min(t / 0.2, 1.0);
            const double x = TONE_AMPLITUDE * fade * fade * std::sin(2 * std::numbers::pi * TONE_HZ * t);
            in.set(0, i, x);
            in.set(1, i, x);
        }
        inst.process(block, &in, &out, &ev, nullptr);
        for (uint32_t i = 0; i < block; ++i) {
            const double r = hp.run(out.sample(0, i));
            if ((start + i) / RATE >= from) peak = std::max(peak, std::fabs(r));
        }
    }
    return 20 * std::log10(peak + 1e-30);
}

struct KnobMove {
    const char* name;
    clap_id param;
    double from, to;
    double seconds;  // of the ramp; 0 for a jump
};

KnobNoise knobNoise(const KnobMove& m, const std::vector<std::pair<clap_id, double>>& setting) {
    const double start = 0.8, end = start + std::max(m.seconds, 0.05), until = end + 0.6;
    const auto held = [&](double v) {
        return highBandPeak(setting, start, until, [&](double, host::InputEvents& ev) { ev.paramValue(m.param, v); });
    };
    const double moving = highBandPeak(setting, start, until, [&](double t0, host::InputEvents& ev) {
        const double a = m.seconds > 0 ? std::clamp((t0 - start) / m.seconds, 0.0, 1.0) : (t0 >= start ? 1.0 : 0.0);
        ev.paramValue(m.param, m.from + a * (m.to - m.from));
    });
    return {moving, std::max(held(m.from), held(m.to))};
}

}  // namespace

// A knob that moves a circuit, ramped by the host over a second or a tenth of one, or jumped,
// over a 150 Hz tone at -20 dBFS: what it adds above 3 kHz stays within 6 dB of the same
// setting standing still, or 60 dB under the tone. Stepping a circuit's values once per update
// chunk ticked at the chunk rate, and the ticks were recorded into the echo.
TEST(Automation, KnobsThatMoveTheCircuitsAddNoTicks) {
    const std::vector<std::pair<clap_id, double>> repeat{{P_MODE, 1}};
    const KnobMove moves[] = {
        {"Input ramp 1 s", P_INPUT, 1, 9, 1.0},     {"Input ramp 0.1 s", P_INPUT, 1, 9, 0.1},
        {"Input jump", P_INPUT, 2.5, 8, 0},         {"Length of swell ramp", P_SWELL, 2, 8, 1.0},
        {"Length of swell jump", P_SWELL, 2, 8, 0}, {"Bass ramp 1 s", P_BASS, 0, 10, 1.0},
        {"Bass ramp 0.1 s", P_BASS, 0, 10, 0.1},    {"Bass jump", P_BASS, 2, 8, 0},
        {"Treble ramp 1 s", P_TREBLE, 0, 10, 1.0},  {"Treble ramp 0.1 s", P_TREBLE, 0, 10, 0.1},
        {"Treble jump", P_TREBLE, 8, 2, 0},         {"Level jump", P_LEVEL, 200, 1000, 0},
    };
    const double toneDb = 20 * std::log10(TONE_AMPLITUDE);
    for (const KnobMove& m : moves) {
        const KnobNoise n = knobNoise(m, repeat);
        std::printf("%-22s moving %6.1f dBFS, still %6.1f dBFS\n", m.name, n.moving, n.still);
        EXPECT_LT(n.moving, std::max(n.still + 6, toneDb - 60)) << m.name;
    }
}
