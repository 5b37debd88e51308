// The record and playback netlists run through the solver: the operating point
// they settle to from their supplies, and what the controls do at 1 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "dk/analysis.h"
#include "dk/compiler.h"
#include "engine/warm_up.h"
#include "tests/circuits/netlist_util.h"

namespace {

using korvel_test::node;

// Both circuits brought up from cold by the engine's own warm-up.
struct Settled {
    korvel::Parts parts;
    korvel::WarmCircuits warm;

    explicit Settled(const korvel::Setting& s) : warm(korvel::warmUp(parts, s)) {}
};

const Settled& defaults() {
    static const Settled s{korvel::Setting{}};
    return s;
}

TEST(SolvedCircuits, EverySettingKeepsTheTopology) {
    const korvel::Parts p;
    const korvel::Setting base;
    std::vector<korvel::Setting> variants;
    for (uint32_t mode : {0u, 1u, 2u}) {
        korvel::Setting s;
        s.mode = mode;
        s.input = mode * 0.5;
        s.dry = 1 - mode * 0.5;
        s.swell = std::nan("");
        s.volume = mode;
        s.bass = -4;
        s.treble = 0.9;
        s.play = {uint8_t(mode == 1), 0, 1, 0};
        s.feedback = {1, 1, uint8_t(mode == 2), 0};
        variants.push_back(s);
    }
    for (const korvel::Setting& s : variants) {
        EXPECT_TRUE(
            dk::Compiler::sameTopo(korvel::buildRecordCircuit(p, base).net, korvel::buildRecordCircuit(p, s).net));
        EXPECT_TRUE(
            dk::Compiler::sameTopo(korvel::buildPlaybackCircuit(p, base).net, korvel::buildPlaybackCircuit(p, s).net));
    }
}

TEST(SolvedCircuits, SupplyAloneGivesASensibleOperatingPoint) {
    const Settled& s = defaults();
    const korvel::Circuit& rec = s.warm.record;
    const korvel::Circuit& pb = s.warm.playback;
    EXPECT_EQ(rec.runner.state.fails, 0u);
    EXPECT_EQ(pb.runner.state.fails, 0u);
    const std::vector<double> recIn = s.warm.recordInputs(s.parts), pbIn = s.warm.playbackInputs(s.parts);
    struct Tube {
        const korvel::Circuit* c;
        const std::vector<double>* in;
        const char *grid, *plate, *cathode;
        double supply;
        int port;
    };
    const Tube tubes[] = {{&rec, &recIn, "g4", "p4", "0", s.parts.b3, 0},
                          {&rec, &recIn, "g5a", "pm", "k5a", s.parts.b2, 2},
                          {&rec, &recIn, "g5b", "pm", "k5b", s.parts.b2, 4},
                          {&rec, &recIn, "x6", "p6", "k6", s.parts.b1, 6},
                          {&pb, &pbIn, "G", "p3", "k3", s.parts.b2, 0}};
    for (const Tube& t : tubes) {
        const dk::Net& net = t.c->built.net;
        const std::vector<double> v =
            dk::nodeVoltages(net, korvel::WARM_UP_RATE, t.c->runner.state.x, *t.in, t.c->runner.state.ip);
        const double vp = v[node(net, t.plate)], vk = v[node(net, t.cathode)], vg = v[node(net, t.grid)];
        EXPECT_GT(vp, vk + 10) << t.plate;
        EXPECT_LT(vp, t.supply - 10) << t.plate;
        EXPECT_LT(vg - vk, 0.1) << t.grid;  // no tube is driven into grid current
        EXPECT_LT(std::abs(t.c->runner.state.ip[t.port]), 1e-6) << t.grid;
        EXPECT_GT(t.c->runner.state.ip[t.port + 1], 1e-4) << t.plate;  // and each one conducts
    }
    // Settled: one more sample leaves the outputs where they were, to within what the Newton
    // tolerance lets through.
    korvel::Circuit again = rec;
    double before[3], after[3];
    again.runner.step(recIn.data(), before);
    again.runner.step(recIn.data(), after);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-5) << k;
}

// The triodes' operating point does not depend on the knobs and buttons (they
// sit behind coupling capacitors or on 0 V buses), so the settled Jacobians
// linearise every variant of the netlist.
std::complex<double> recordGain(korvel::Setting s, int in, const char* at) {
    return defaults().warm.record.response(korvel::buildRecordCircuit(korvel::Parts{}, s).net, 1000, in, at);
}
std::complex<double> playbackGain(korvel::Setting s, double f, int in, const char* at) {
    return defaults().warm.playback.response(korvel::buildPlaybackCircuit(korvel::Parts{}, s).net, f, in, at);
}

TEST(SolvedCircuits, InputKnobAtZeroCutsTheInputFromMixerTriodeA) {
    korvel::Setting on, off;
    off.input = 0;
    EXPECT_GT(std::abs(recordGain(on, 0, "g5a")), 1.0);  // the input triode amplifies
    EXPECT_LT(std::abs(recordGain(off, 0, "g5a")), 1e-4 * std::abs(recordGain(on, 0, "g5a")));
    EXPECT_LT(std::abs(recordGain(off, 0, "trs")), 1e-4 * std::abs(recordGain(on, 0, "trs")));
    // ... while the dry path hardly notices.
    EXPECT_NEAR(std::abs(recordGain(off, 0, "dry")), std::abs(recordGain(on, 0, "dry")),
                0.02 * std::abs(recordGain(on, 0, "dry")));
}

TEST(SolvedCircuits, DryTrimmerScalesTheDryOutput) {
    std::vector<double> gains;
    for (double pos : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        korvel::Setting s;
        s.dry = pos;
        gains.push_back(std::abs(recordGain(s, 0, "dry")));
    }
    EXPECT_LT(gains[0], 1e-5 * gains.back());  // wiper 1 ohm from ground
    for (size_t k = 1; k < gains.size(); ++k) EXPECT_GT(gains[k], 1.2 * gains[k - 1]) << k;
}

TEST(SolvedCircuits, EchoModeWithoutPlaybackButtonsPassesNoHead) {
    korvel::Setting echo;
    echo.mode = 0;
    echo.play = {1, 1, 1, 1};
    korvel::Setting silent = echo;
    silent.play = {0, 0, 0, 0};
    korvel::Setting swell = silent;
    swell.mode = 2;
    korvel::Setting repeat = echo;
    repeat.mode = 1;
    repeat.feedback = {1, 1, 1, 1};
    for (int head = 1; head <= 4; ++head) {
        const double heard = std::abs(playbackGain(echo, 1000, head, "out"));
        EXPECT_GT(heard, 0.1) << head;
        EXPECT_LT(std::abs(playbackGain(silent, 1000, head, "out")), 1e-4 * heard) << head;
        // Swell takes every head regardless of the buttons.
        EXPECT_GT(std::abs(playbackGain(swell, 1000, head, "out")), 0.1 * heard) << head;
        // No repeats in Echo mode: no head reaches mixer triode B's grid.
        const double repeated = std::abs(playbackGain(repeat, 1000, head, "g5b"));
        EXPECT_GT(repeated, 0.1) << head;
        EXPECT_LT(std::abs(playbackGain(echo, 1000, head, "g5b")), 1e-4 * repeated) << head;
    }
    // The dry signal still gets through.
    EXPECT_GT(std::abs(playbackGain(silent, 1000, 0, "out")), 0.05);
}

TEST(SolvedCircuits, BassAndTrebleTiltTheEchoResponse) {
    korvel::Setting lo, hi;
    lo.bass = lo.treble = 0;
    hi.bass = hi.treble = 1;
    korvel::Setting bassUp = lo, trebleUp = lo;
    bassUp.bass = 1;
    trebleUp.treble = 1;
    const int head = 2;  // the default setting plays head 2
    const auto g = [&](const korvel::Setting& s, double f) { return std::abs(playbackGain(s, f, head, "out")); };
    EXPECT_GT(g(bassUp, 100), 2 * g(lo, 100));
    EXPECT_GT(g(trebleUp, 5000), 2 * g(lo, 5000));
    // Each control works mostly at its own end of the band.
    EXPECT_LT(g(bassUp, 5000), 1.5 * g(lo, 5000));
    EXPECT_LT(g(trebleUp, 100), 1.5 * g(lo, 100));
}

TEST(SolvedCircuits, VolumeAtZeroSilencesTheEchoButNotTheDry) {
    korvel::Setting full, off;
    off.volume = 0;
    const double echo = std::abs(playbackGain(full, 1000, 2, "out"));
    EXPECT_LT(std::abs(playbackGain(off, 1000, 2, "out")), 1e-4 * echo);
    EXPECT_NEAR(std::abs(playbackGain(off, 1000, 0, "out")), std::abs(playbackGain(full, 1000, 0, "out")),
                0.05 * std::abs(playbackGain(full, 1000, 0, "out")));
}

}  // namespace
