// The LV2 DSP through its descriptor, as a host drives it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>

#include "instance/state_lines.h"
#include "plugin/entry.h"
#include "tests/common/real_time.h"
#include "tests/lv2/lv2_host.h"
#include "tools/host/host.h"

namespace {

using lv2test::Library;
using lv2test::Plugin;
using lv2test::SavedState;

// A value of each parameter other than its default: the other end for a switch, a third of
// the way for a knob.
float otherValue(uint32_t i) {
    const ParamDesc& d = PARAM_TABLE[i];
    // A switch goes to the opposite end of its range: max when its default is min, min when its
    // default is max.
    if (d.names) return static_cast<float>(d.def == d.max ? d.min : d.max);
    // A range of 0 to 10 gives 3.3333333 as a float, which is why the tests compare read-back
    // values with this float widened to double and not with 10/3 itself.
    return static_cast<float>(d.min + (d.max - d.min) / 3);
}

// The time comes from offset + i, so a caller that advances offset by the block length gets one
// unbroken decaying sine: at 48 kHz a block with offset 480 starts at t = 0.01 s. The frames must
// fit the buffers the Plugin was made with.
void fillBurst(Plugin& p, uint32_t frames, uint32_t offset) {
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = (offset + i) / 48000.0;
        p.inL[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t) * std::exp(-4 * t));
        p.inR[i] = p.inL[i];
    }
}

// An empty result stands for both a failed save and a state without the key. Reading through
// c_str() ends the text at the first zero byte, so the terminator stored with the value does not
// become part of the string.
std::string savedText(const Plugin& p, Library& lib) {
    SavedState s;
    if (p.save(s) != LV2_STATE_SUCCESS) return "";
    const auto it = s.entries.find(lib.uri(KORVEL_LV2_STATE_KEY));
    return it == s.entries.end() ? "" : it->second.data.c_str();
}

TEST(Lv2Dsp, StateSavedAndRestoredGivesTheSameValuesAndPortsLeftAsTheyWereKeepThem) {
    Library lib;
    ASSERT_NE(lib.descriptor, nullptr);
    Plugin a(lib, 48000);
    ASSERT_TRUE(a.ok());
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) a.controls[i] = otherValue(i);
    a.activate();
    // Control values reach the DSP when it runs and reads its ports, so the changed values need a
    // block before the save.
    a.run(64);
    SavedState saved;
    ASSERT_EQ(a.save(saved), LV2_STATE_SUCCESS);
    const auto& entry = saved.entries.at(lib.uri(KORVEL_LV2_STATE_KEY));
    EXPECT_EQ(entry.type, lib.uri("http://lv2plug.in/ns/ext/atom#String"));

    // A session reopened, the host's ports at the defaults: the state restored before the
    // activation, or after it and a run.
    for (const bool restoreFirst : {true, false}) {
        // The new instance's controls start at the parameter defaults and are not touched in this
        // loop, so they disagree with the restored state throughout.
        Plugin b(lib, 48000);
        if (restoreFirst) {
            ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
        }
        b.activate();
        // In the second pass this block shows the DSP the default ports before the state arrives;
        // in the first pass it runs with the state already restored.
        b.run(64);
        if (!restoreFirst) {
            ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
        }
        // One more block with the ports unmoved: a DSP that copied its ports on each run would put
        // the defaults back here, and the comparison below would fail.
        b.run(64);
        StateLines read;
        std::string error;
        ASSERT_TRUE(readStateLines(savedText(b, lib), StateReading::Strict, read, error)) << error;
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
            EXPECT_TRUE(read.seen[i]) << PARAM_TABLE[i].name;
            // Equality is exact, so the text must carry enough digits for each float to come back
            // unchanged.
            EXPECT_EQ(read.value[i], static_cast<double>(otherValue(i))) << PARAM_TABLE[i].name << restoreFirst;
        }
    }
    // A port the host moves after the restore does count.
    Plugin b(lib, 48000);
    b.activate();
    ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
    // No block runs between the restore and this change, so the DSP meets the new value in its
    // first run after the restore. Bass is left unmoved and must still hold the restored value.
    b.controls[P_INPUT] = 7;
    b.run(64);
    StateLines read;
    std::string error;
    ASSERT_TRUE(readStateLines(savedText(b, lib), StateReading::Strict, read, error)) << error;
    EXPECT_EQ(read.value[P_INPUT], 7.0);
    EXPECT_EQ(read.value[P_BASS], static_cast<double>(otherValue(P_BASS)));
}

TEST(Lv2Dsp, RestoreRefusesWhatIsNoStateAndKeepsEveryValue) {
    Library lib;
    Plugin p(lib, 48000);
    p.activate();
    const std::string before = savedText(p, lib);
    const uint32_t key = lib.uri(KORVEL_LV2_STATE_KEY), text = lib.uri("http://lv2plug.in/ns/ext/atom#String");
    struct Case {
        const char* what;
        SavedState state;
        LV2_State_Status want;
    };
    // The explicit lengths count the terminating zero: "0=1\n" is four characters and a zero, and
    // two more bytes make seven. The type text + 1 is simply an id other than the string's, so
    // that case fails on the type while its text stays well formed.
    const Case cases[] = {
        {"no entry", {}, LV2_STATE_ERR_NO_PROPERTY},
        {"another type", {{{key, {std::string("0=1\n", 5), text + 1}}}}, LV2_STATE_ERR_BAD_TYPE},
        {"binary bytes", {{{key, {std::string("0=1\n\x01\xff", 7), text}}}}, LV2_STATE_ERR_UNKNOWN},
    };
    for (const Case& c : cases) {
        // The cases are const, while restore hands the state to the plug-in as a mutable handle,
        // hence the copy.
        SavedState s = c.state;
        EXPECT_EQ(p.restore(s), c.want) << c.what;
        EXPECT_EQ(savedText(p, lib), before) << c.what;
    }
}

TEST(Lv2Dsp, OneConnectedInputIsAMonoHostAndBothOutputsCarryTheSameSignal) {
    Library lib;
    Plugin stereo(lib, 48000), mono(lib, 48000);
    // A null pointer disconnects the port. fillBurst still writes this instance's inR, but the
    // plug-in no longer has its address, so the left input is all it can hear.
    mono.connect(LV2_AUDIO_IN_R, nullptr);
    for (Plugin* p : {&stereo, &mono}) {
        p->controls[P_INPUT] = 6;
        p->activate();
    }
    double energy = 0;
    // Forty blocks of 480 frames make 19200 frames, 0.4 s at 48 kHz; offset carries the burst
    // across the block borders.
    for (uint32_t block = 0, offset = 0; block < 40; ++block, offset += 480) {
        fillBurst(stereo, 480, offset);
        fillBurst(mono, 480, offset);
        stereo.run(480);
        mono.run(480);
        for (uint32_t i = 0; i < 480; ++i) {
            ASSERT_EQ(mono.outL[i], stereo.outL[i]) << "frame " << offset + i;
            ASSERT_EQ(stereo.outL[i], stereo.outR[i]) << "frame " << offset + i;
            energy += stereo.outL[i] * stereo.outL[i];
        }
    }
    // Two silent outputs would also be equal, so the comparison counts only if sound came through.
    EXPECT_GT(energy, 1e-3) << "the echo sounded";
}

TEST(Lv2Dsp, LatencyPortReportsTheClapFigureAtEveryRate) {
    Library lib;
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        Plugin p(lib, rate);
        p.activate();
        // The port is filled by a run. Plugin starts latency at -1, which no unsigned CLAP latency
        // equals, so a port left unwritten fails the test.
        p.run(32);
        host::Host h;
        host::Instance clap(&FACTORY, h);
        // The CLAP latency is asked for while the plug-in is active, because it may depend on the
        // rate given here.
        ASSERT_TRUE(clap.plugin->activate(clap.plugin, rate, 1, 4096));
        const auto* latency = clap.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
        EXPECT_EQ(p.latency, static_cast<float>(latency->get(clap.plugin))) << rate;
        clap.plugin->deactivate(clap.plugin);
    }
}

TEST(Lv2Dsp, RunNeitherAllocatesNorLocksWhileTheHostMovesEveryPort) {
    if (!korvel::test::lockCountingWorks()) GTEST_SKIP() << "lock counting is not available in this build";
    Library lib;
    Plugin p(lib, 48000);
    p.activate();
    uint32_t offset = 0;
    // Only the run is inside the counted section; filling the input is the test's own work. Taking
    // offset modulo 48000 restarts the burst about once a second, before its decay (a factor of
    // 0.018 after 1 s) leaves the DSP with near silence.
    auto block = [&] {
        fillBurst(p, 256, offset % 48000);
        offset += 256;
        return korvel::test::counted([&] { p.run(256); });
    };
    for (int i = 0; i < 40; ++i) block();  // first-use tables built
    korvel::test::ThreadCounts counts;
    // Each port moved in turn, then held until the circuits are compiled at the new value.
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        p.controls[i] = otherValue(i);
        // Forty blocks of 256 frames hold each new value for 10240 frames, about 0.21 s.
        for (int k = 0; k < 40; ++k) counts.add(block());
    }
    EXPECT_REAL_TIME(counts, "runs while the ports move");
    // One counted call per run is expected; a smaller total would mean that some runs went
    // unmeasured.
    EXPECT_EQ(counts.calls, 40 * PARAM_COUNT);
}

TEST(Lv2Ports, SymbolsAreUniqueLv2NamesFromTheParameterNames) {
    // An LV2 symbol: a letter or underscore, then letters, digits and underscores.
    auto valid = [](const std::string& s) {
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char can hold.
        if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
        for (const char c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        return true;
    };
    // The set starts with the symbols of the ports that are not parameters, so a parameter that
    // produced "latency", say, fails as a duplicate too.
    std::set<std::string> seen{"in_l", "in_r", "out_l", "out_r", "latency", "eye", "cpu_load"};
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const std::string s = portSymbol(i);
        EXPECT_TRUE(valid(s)) << s;
        EXPECT_TRUE(seen.insert(s).second) << s << " twice";
    }
    EXPECT_EQ(portSymbol(P_HEAD1), "head_1_position");
    EXPECT_EQ(portSymbol(P_LEVEL), "level");
}

}  // namespace
