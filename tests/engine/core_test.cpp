// The engine's rate choice, calibration and rebuilds, on engines of our own.
#include "engine/core.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include <gtest/gtest.h>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "dk/compiler.h"
#include "dk/cpu.h"

namespace {

korvel::Setting factory() { return korvel::Setting{}; }

// Largest difference between two systems' transfer matrices, relative to each matrix's largest
// entry; infinite when their shapes differ.
double maxDifference(const dk::Sys& a, const dk::Sys& b) {
    double worst = 0;
    const dk::Mat dk::Sys::*mats[] = {&dk::Sys::Zxx, &dk::Sys::Zxu, &dk::Sys::Zxi, &dk::Sys::Zpx, &dk::Sys::Zpu,
                                      &dk::Sys::Zpp, &dk::Sys::Zox, &dk::Sys::Zou, &dk::Sys::Zop};
    for (auto m : mats) {
        const dk::Mat &x = a.*m, &y = b.*m;
        if (x.rows != y.rows || x.cols != y.cols) return INFINITY;
        double scale = 0, diff = 0;
        for (std::size_t k = 0; k < y.data.size(); ++k) {
            scale = std::max(scale, std::fabs(y.data[k]));
            diff = std::max(diff, std::fabs(x.data[k] - y.data[k]));
        }
        if (scale > 0) worst = std::max(worst, diff / scale);
    }
    return worst;
}

}  // namespace

TEST(Core, ChoosesRatesAndLatencyByHostRate) {
    struct Case {
        double host;
        int oversampling, hostFactor, latency;
        double rate;
    } cases[] = {{44100, 2, 1, 3, 44100},   {48000, 2, 1, 3, 48000},   {88000, 1, 1, 0, 88000},
                 {96000, 1, 1, 0, 96000},   {176400, 1, 2, 8, 88200},  {192000, 1, 2, 8, 96000},
                 {352800, 1, 4, 22, 88200}, {384000, 1, 4, 22, 96000}, {22050, 4, 1, 5, 22050},
                 {8000, 16, 1, 6, 8000},    {1000, 128, 1, 6, 1000}};
    for (const Case& c : cases) {
        korvel::Core core;
        core.init(c.host, factory(), 50, 0.2, 1);
        EXPECT_EQ(core.oversampling(), c.oversampling) << c.host;
        EXPECT_EQ(core.hostConverter.factor, c.hostFactor) << c.host;
        EXPECT_EQ(core.latency, c.latency) << c.host;
        EXPECT_EQ(core.rate, c.rate) << c.host;
        EXPECT_EQ(core.circuitRate, c.rate * c.oversampling) << c.host;
        EXPECT_EQ(core.drum.fs, c.rate * c.oversampling) << c.host;
        EXPECT_EQ(core.eye, 0.0);
        EXPECT_TRUE(core.finite());
    }
}

// A render runs the circuits at 176 kHz or more and the record circuit at twice that; the
// conversions' extra delay is in the latency, which the dry path must show against real time.
TEST(Core, RenderQualityRunsTheCircuitsFasterAndReportsTheirDelay) {
    struct Case {
        double host;
        int oversampling, recordFactor, latency;
    } cases[] = {{44100, 4, 2, 5}, {48000, 4, 2, 5}, {96000, 2, 2, 5}, {192000, 2, 2, 17}, {384000, 2, 2, 40}};
    korvel::Setting dryOnly;  // Echo with no playback head: the dry path alone reaches the output
    dryOnly.mode = 0;
    dryOnly.play = {0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        korvel::Core fast, plain;
        fast.quality = korvel::Core::Quality::Render;
        fast.init(c.host, dryOnly, 50, 0.2, 1);
        plain.init(c.host, dryOnly, 50, 0.2, 1);
        EXPECT_EQ(fast.oversampling(), c.oversampling);
        EXPECT_EQ(fast.recordOversampler.factor(), c.recordFactor);
        EXPECT_EQ(fast.recordRate, fast.circuitRate * c.recordFactor);
        EXPECT_EQ(fast.latency, c.latency);
        // The dry path's delay at 200 Hz, the circuits' own phase taken out by the difference.
        const double f = 200;
        std::complex<double> a = 0, b = 0;
        const long n = static_cast<long>(0.25 * c.host), settle = static_cast<long>(0.05 * c.host);
        for (long i = 0; i < settle + n; ++i) {
            const double x = 0.1 * std::sin(2 * M_PI * f * double(i) / c.host);
            const double ya = fast.hostStep(x), yb = plain.hostStep(x);
            if (i < settle) continue;
            a += ya * std::polar(1.0, -2 * M_PI * f * double(i) / c.host);
            b += yb * std::polar(1.0, -2 * M_PI * f * double(i) / c.host);
        }
        const double extra = -std::arg(a / b) / (2 * M_PI * f) * c.host;
        EXPECT_NEAR(extra, fast.latency - plain.latency, 0.5);
    }
}

TEST(Core, VarispeedIsClampedOrFallsBack) {
    struct Case {
        double given, used;
    } cases[] = {{0.1, 0.25}, {5, 2}, {NAN, 1}, {INFINITY, 1}, {1.5, 1.5}};
    for (const Case& c : cases) {
        korvel::Core core;
        core.init(48000, factory(), 50, 0.2, c.given);
        EXPECT_EQ(core.varispeed, c.used) << c.given;
    }
}

TEST(Core, CalibratesWithTheFactoryTrimmerWhateverTheDrySetting) {
    korvel::Core a, b;
    korvel::Setting moved = factory();
    moved.dry = 0.2;
    a.init(48000, factory(), 50, 0.2, 1);
    b.init(48000, moved, 50, 0.2, 1);
    EXPECT_EQ(a.outNorm, b.outNorm);
    EXPECT_EQ(a.drum.sat, b.drum.sat);
    EXPECT_EQ(a.drum.playbackGain, b.drum.playbackGain);
    EXPECT_EQ(b.setting.dry, 0.2);  // the extra rebuild at the end of activation
    EXPECT_EQ(a.setting.dry, 0.67);
    EXPECT_GT(a.outNorm, 0);
    EXPECT_TRUE(std::isfinite(a.outNorm));
    EXPECT_NEAR(a.drum.hiss, 4e-5 * a.drum.sat, 1e-18);
}

TEST(Core, AfterSettlingOneMoreSampleOfSilenceChangesLittle) {
    korvel::Core core;
    core.init(48000, factory(), 50, 0.2, 1);
    double y0 = core.step(0);
    for (int i = 0; i < 4800; ++i) y0 = core.step(0);
    EXPECT_LT(std::fabs(core.step(0) - y0), 1e-6);
}

TEST(Circuit, CircuitThatDoesNotCompileLeavesTheRunningOneInPlace) {
    korvel::Core core;
    core.init(48000, factory(), 50, 0.2, 1);
    const dk::Net before = core.recordCircuit.built.net;
    const std::vector<double> x = core.recordCircuit.runner.state.x;

    korvel::Built broken = korvel::buildRecordCircuit(core.parts, factory());
    broken.net.rs.push_back({broken.net.nodes + 5, 0, 1000});  // a node that does not exist
    EXPECT_FALSE(core.recordCircuit.load(broken, core.circuitRate));
    EXPECT_EQ(core.recordCircuit.built.net, before);
    EXPECT_EQ(core.recordCircuit.runner.state.x, x);
    EXPECT_TRUE(core.recordCircuit.runner.sys.ready);
    EXPECT_TRUE(std::isfinite(core.step(0.1)));
}

// A knob turn compiles only the circuit whose netlist changed; the other keeps its system,
// which a compile would only have reproduced.
TEST(Core, ApplyCompilesOnlyTheCircuitsWhoseNetlistChanged) {
    struct Case {
        const char* knob;
        double korvel::Setting::*field;
        bool record, playback;
    } cases[] = {{"bass", &korvel::Setting::bass, false, true},
                 {"swell", &korvel::Setting::swell, false, true},
                 {"input", &korvel::Setting::input, true, false},
                 {"dry", &korvel::Setting::dry, true, false}};
    for (const Case& c : cases) {
        korvel::Core core;
        core.init(48000, factory(), 50, 0.2, 1);
        const auto compiles = [](const korvel::Circuit& circuit) {
            return circuit.compiler.fullCompiles + circuit.compiler.rankOneCompiles;
        };
        const auto record = compiles(core.recordCircuit), playback = compiles(core.playbackCircuit);
        korvel::Setting s = factory();
        s.*c.field += 0.1;
        core.apply(s);
        EXPECT_EQ(compiles(core.recordCircuit) - record, c.record ? 1u : 0u) << c.knob;
        EXPECT_EQ(compiles(core.playbackCircuit) - playback, c.playback ? 1u : 0u) << c.knob;
        core.apply(s);  // the same setting again: nothing to compile
        EXPECT_EQ(compiles(core.recordCircuit) - record, c.record ? 1u : 0u) << c.knob;
        EXPECT_EQ(compiles(core.playbackCircuit) - playback, c.playback ? 1u : 0u) << c.knob;
    }
}

// apply leaves a circuit alone when none of its knobs moved. Whatever the order of moves, on
// either side or both at once, each circuit must end up running the netlist its builder gives
// for the setting applied last, and the system compiled from it.
TEST(Core, EveryApplyLeavesBothCircuitsBuiltForTheLatestSetting) {
    struct Step {
        const char* what;
        void (*move)(korvel::Setting&);
    };
    const Step steps[] = {
        {"bass", [](korvel::Setting& s) { s.bass += 0.05; }},
        {"dry", [](korvel::Setting& s) { s.dry -= 0.05; }},
        {"nothing", [](korvel::Setting&) {}},
        {"input and treble",
         [](korvel::Setting& s) {
             s.input += 0.1;
             s.treble -= 0.1;
         }},
        {"mode", [](korvel::Setting& s) { s.mode = 2; }},
        {"buttons",
         [](korvel::Setting& s) {
             s.play = {1, 0, 1, 0};
         }},
        {"back to the start", [](korvel::Setting& s) { s = factory(); }},
        {"volume", [](korvel::Setting& s) { s.volume = 0.4; }},
    };
    korvel::Core core;
    core.init(48000, factory(), 50, 0.2, 1);
    korvel::Setting s = factory();
    for (const Step& step : steps) {
        step.move(s);
        core.apply(s);
        const korvel::Built record = korvel::buildRecordCircuit(core.parts, s);
        const korvel::Built playback = korvel::buildPlaybackCircuit(core.parts, s);
        EXPECT_EQ(core.recordCircuit.built.net, record.net) << step.what;
        EXPECT_EQ(core.playbackCircuit.built.net, playback.net) << step.what;
        for (const auto& [circuit, built] :
             {std::pair{&core.recordCircuit, &record}, {&core.playbackCircuit, &playback}})
            EXPECT_LT(maxDifference(circuit->runner.sys, dk::Compiler{}.compile(built->net, core.circuitRate)), 1e-9)
                << step.what;
    }
}

// While the shell glides a knob, the circuits follow it by a correction of the running system
// and compile nothing; a switch compiles at once; and once the knobs have held still, each
// circuit is compiled at their values, so the correction's work stops.
TEST(Core, KnobsMoveWithoutACompileUntilTheyHoldStill) {
    korvel::Core core;
    core.init(48000, factory(), 50, 0.2, 1);
    core.setKnobGlide(32);
    const auto compiles = [](const korvel::Circuit& c) { return c.compiler.fullCompiles + c.compiler.rankOneCompiles; };
    korvel::Setting s = factory();
    const auto record = compiles(core.recordCircuit), playback = compiles(core.playbackCircuit);
    for (int k = 1; k <= 20; ++k) {
        s.bass = 0.5 + 0.01 * k;
        s.input = 0.25 + 0.01 * k;
        core.apply(s);
        for (int i = 0; i < 32; ++i) core.step(0.01 * std::sin(0.1 * i));
    }
    EXPECT_EQ(compiles(core.recordCircuit), record);
    EXPECT_EQ(compiles(core.playbackCircuit), playback);
    EXPECT_TRUE(core.playbackCircuit.runner.variable.active());

    // Still for the hold and a little more: compiled at the knobs' values, no correction left.
    for (int i = 0; i < 0.12 * 48000; ++i) core.step(0);
    for (const auto& [circuit, built] :
         {std::pair{&core.recordCircuit, korvel::buildRecordCircuit(core.parts, s)},
          std::pair{&core.playbackCircuit, korvel::buildPlaybackCircuit(core.parts, s)}}) {
        EXPECT_FALSE(circuit->runner.variable.active());
        EXPECT_EQ(circuit->built.net, built.net);
        EXPECT_LT(maxDifference(circuit->runner.sys, dk::Compiler{}.compile(built.net, core.circuitRate)), 1e-9);
    }
    EXPECT_EQ(compiles(core.recordCircuit), record + 1);
    EXPECT_EQ(compiles(core.playbackCircuit), playback + 1);

    // A switch compiles at once.
    s.mode = 2;
    core.apply(s);
    EXPECT_EQ(compiles(core.playbackCircuit), playback + 2);
    EXPECT_EQ(compiles(core.recordCircuit), record + 1);
}

// A knob glides over one settings update however fast a circuit runs: in a render the record
// circuit takes twice the steps of the playback circuit, and both reach the knob together.
TEST(Core, KnobsGlideAsLongInEitherQuality) {
    for (korvel::Core::Quality quality : {korvel::Core::Quality::RealTime, korvel::Core::Quality::Render}) {
        SCOPED_TRACE(quality == korvel::Core::Quality::Render ? "render" : "real time");
        korvel::Core core;
        core.quality = quality;
        core.init(48000, factory(), 50, 0.2, 1);
        const int glide = 32;  // host samples, here engine samples
        core.setKnobGlide(glide);
        korvel::Setting s = factory();
        s.input = 0.6;  // a record circuit knob
        s.bass = 0.7;   // a playback circuit knob
        core.apply(s);
        for (int i = 0; i < glide - 1; ++i) core.step(0);
        EXPECT_TRUE(core.recordCircuit.runner.variable.moving());
        EXPECT_TRUE(core.playbackCircuit.runner.variable.moving());
        core.step(0);
        EXPECT_FALSE(core.recordCircuit.runner.variable.moving());
        EXPECT_FALSE(core.playbackCircuit.runner.variable.moving());
    }
}

TEST(Circuit, UnknownNodeNameIsAnOutOfRangeError) {
    korvel::Core core;
    core.init(48000, factory(), 50, 0.2, 1);
    EXPECT_THROW(core.recordCircuit.response(1000, 0, "no such node"), std::out_of_range);
    EXPECT_TRUE(std::isfinite(std::abs(core.recordCircuit.response(1000, 0, "dry"))));
}

// The runner solves a lone two-port device with a fixed-size Newton; it must take exactly the
// steps of the general one, or every render would drift from the references.
TEST(Core, FixedSizeNewtonGivesTheGeneralPathsBits) {
    korvel::Core fast, general;
    fast.init(48000, factory(), 50, 0.2, 1);
    general.init(48000, factory(), 50, 0.2, 1);
    int pairs = 0;
    for (dk::Runner* r : {&general.recordCircuit.runner, &general.playbackCircuit.runner})
        for (dk::Runner::Group& g : r->plan.groups) {
            pairs += g.pair;
            g.pair = false;
        }
    ASSERT_GT(pairs, 0);
    // Loud enough to drive the grids positive and the stages into cutoff.
    for (int i = 0; i < 24000; ++i) {
        const double x = 4.0 * std::sin(i * 0.031) * (i % 6000 < 3000 ? 1.0 : 0.05);
        const double a = fast.step(x), b = general.step(x);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i << ": " << a << " vs " << b;
    }
}

// Once a circuit's system holds still, its state update moves to a block-diagonal basis. The
// output must follow the dense form's to rounding: through the switch, through a knob that
// rebuilds the playback circuit while the basis is in use, and back to companion currents.
TEST(Core, BlockDiagonalBasisFollowsTheDenseForm) {
    if (!dk::cpuHasAvx2Fma()) GTEST_SKIP() << "the modal form needs AVX2 and FMA";
    korvel::Core modal, dense;
    modal.init(48000, factory(), 50, 0.2, 1);
    dense.init(48000, factory(), 50, 0.2, 1);
    for (korvel::Circuit* c : {&dense.recordCircuit, &dense.playbackCircuit}) c->runner.options.modalForm = false;
    const auto drive = [](int i) { return 2.0 * std::sin(i * 0.021) * (i % 9000 < 4500 ? 1.0 : 0.1); };
    double worst = 0.0, loudest = 0.0;
    int i = 0;
    const auto run = [&](int samples) {
        for (const int end = i + samples; i < end; ++i) {
            const double a = modal.step(drive(i)), b = dense.step(drive(i));
            worst = std::max(worst, std::fabs(a - b));
            loudest = std::max(loudest, std::fabs(b));
        }
    };
    run(24000);
    ASSERT_TRUE(modal.recordCircuit.runner.modal.on());
    ASSERT_TRUE(modal.playbackCircuit.runner.modal.on());
    korvel::Setting turned = factory();
    turned.bass = 0.8;
    modal.apply(turned);
    dense.apply(turned);
    EXPECT_FALSE(modal.playbackCircuit.runner.modal.on());
    run(24000);
    EXPECT_TRUE(modal.playbackCircuit.runner.modal.on());
    // Rounding drifts apart slowly through the long time constants: far below hearing (-140 dB).
    EXPECT_LT(worst, 1e-7 * loudest);

    for (korvel::Circuit* c : {&modal.recordCircuit, &modal.playbackCircuit}) c->runner.modal.leave(c->runner.state.x);
    const std::vector<double>* pairs[][2] = {
        {&modal.recordCircuit.runner.state.x, &dense.recordCircuit.runner.state.x},
        {&modal.playbackCircuit.runner.state.x, &dense.playbackCircuit.runner.state.x}};
    for (const auto& p : pairs) {
        ASSERT_EQ(p[0]->size(), p[1]->size());
        double scale = 0.0;
        for (double v : *p[1]) scale = std::max(scale, std::fabs(v));
        for (std::size_t k = 0; k < p[0]->size(); ++k) EXPECT_NEAR((*p[0])[k], (*p[1])[k], 1e-7 * scale) << k;
    }
}
