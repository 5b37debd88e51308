#include <gtest/gtest.h>

#include <limits>

#include "circuits/playback.h"
#include "circuits/record.h"

namespace {

using korvel::Setting;

// The engine rebuilds a circuit only when its check says that circuit's knobs moved: a field
// the builder reads but the check misses would leave a stale circuit running, and a field the
// check counts but the builder ignores would rebuild it for nothing on every step of a knob.
TEST(SettingChanged, SaysSoExactlyWhenThatCircuitsNetlistChanges) {
    struct Row {
        const char* what;
        void (*move)(Setting&);
    };
    const Row rows[] = {
        {"nothing", [](Setting&) {}},
        {"input", [](Setting& s) { s.input += 0.1; }},
        {"dry", [](Setting& s) { s.dry -= 0.1; }},
        {"swell", [](Setting& s) { s.swell += 0.1; }},
        {"volume", [](Setting& s) { s.volume -= 0.1; }},
        {"bass", [](Setting& s) { s.bass += 0.01; }},
        {"treble", [](Setting& s) { s.treble -= 0.01; }},
        {"mode echo", [](Setting& s) { s.mode = 0; }},
        {"mode swell", [](Setting& s) { s.mode = 2; }},
        {"first playback head on", [](Setting& s) { s.play[0] = 1; }},
        {"last playback head on", [](Setting& s) { s.play[3] = 1; }},
        {"second feedback head off", [](Setting& s) { s.feedback[1] = 0; }},
        {"third feedback head on", [](Setting& s) { s.feedback[2] = 1; }},
    };
    const korvel::Parts p;
    const Setting base;
    const dk::Net record = korvel::buildRecordCircuit(p, base).net;
    const dk::Net playback = korvel::buildPlaybackCircuit(p, base).net;
    for (const Row& r : rows) {
        Setting moved = base;
        r.move(moved);
        EXPECT_EQ(korvel::recordSettingChanged(base, moved), !(korvel::buildRecordCircuit(p, moved).net == record))
            << r.what;
        EXPECT_EQ(korvel::playbackSettingChanged(base, moved),
                  !(korvel::buildPlaybackCircuit(p, moved).net == playback))
            << r.what;
    }
}

// A knob that is not a number cannot be compared, so it never passes for unchanged.
TEST(SettingChanged, NotANumberAlwaysCountsAsAChange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Setting dry, bass;
    dry.dry = nan;
    bass.bass = nan;
    EXPECT_TRUE(korvel::recordSettingChanged(dry, dry));
    EXPECT_FALSE(korvel::playbackSettingChanged(dry, dry));
    EXPECT_TRUE(korvel::playbackSettingChanged(bass, bass));
    EXPECT_FALSE(korvel::recordSettingChanged(bass, bass));
}

}  // namespace
