// A circuit follows a new setting by the values of its knob tracks and switch contacts alone;
// these tests hold that list to the builders, which remain the one description of the circuits.
#include <gtest/gtest.h>

#include <limits>

#include "circuits/playback.h"
#include "circuits/record.h"
#include "tests/common/alloc_count.h"

namespace {

using korvel::Setting;

struct Move {
    const char* what;
    void (*move)(Setting&);
};

const Move moves[] = {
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
    {"knobs beyond their ends",
     [](Setting& s) {
         s.input = s.bass = 7;
         s.treble = s.dry = -3;
     }},
    {"everything at once",
     [](Setting& s) {
         s = Setting{0.9, 0.1, 0.3, 0.0, 1.0, 0.2, 2, {1, 1, 0, 1}, {0, 0, 1, 1}};
     }},
};

// Applying a setting to a circuit built for another gives exactly the netlist the builder gives
// for it, says whether anything changed, and allocates nothing: a field the builder reads but
// the tracks and contacts miss would leave a stale circuit running.
TEST(SettingChanged, ApplyingASettingGivesTheNetlistItsBuildGives) {
    const korvel::Parts p;
    const Setting base;
    korvel::Built (*const builders[])(const korvel::Parts&, const Setting&) = {
        korvel::buildRecordCircuit,
        [](const korvel::Parts& parts, const Setting& s) { return korvel::buildPlaybackCircuit(parts, s); }};
    for (const auto build : builders) {
        for (const Move& m : moves) {
            Setting moved = base;
            m.move(moved);
            korvel::Built running = build(p, base);
            const korvel::Built fresh = build(p, moved);
            const bool differs = !(fresh.net == running.net);
            const long before = korvel::test::allocations();
            const korvel::SettingChange changed = korvel::applySetting(running, moved);
            EXPECT_EQ(korvel::test::allocations(), before) << m.what;
            EXPECT_EQ(changed.any(), differs) << m.what;
            EXPECT_EQ(running.net, fresh.net) << m.what;
            EXPECT_FALSE(korvel::applySetting(running, moved).any()) << m.what;
        }
    }
}

// The record circuit has the two knobs of the record side, the playback circuit the rest.
TEST(SettingChanged, EachCircuitFollowsItsOwnKnobs) {
    const korvel::Parts p;
    const korvel::Built record = korvel::buildRecordCircuit(p, Setting{});
    const korvel::Built playback = korvel::buildPlaybackCircuit(p, Setting{});
    const auto knobs = [](const korvel::Built& b) {
        std::vector<double Setting::*> k;
        for (const korvel::KnobTrack& t : b.knobs)
            if (k.empty() || k.back() != t.knob) k.push_back(t.knob);
        return k;
    };
    EXPECT_EQ(knobs(record), (std::vector<double Setting::*>{&Setting::dry, &Setting::input}));
    EXPECT_EQ(knobs(playback),
              (std::vector<double Setting::*>{&Setting::swell, &Setting::bass, &Setting::treble, &Setting::volume}));
    EXPECT_TRUE(record.switches.empty());
    EXPECT_EQ(playback.switches.size(), 11u);  // two buttons per head, three mode contacts
}

// A knob that is not a number sits at mid-travel, as the builders put it.
TEST(SettingChanged, NotANumberKnobSitsAtMidTravel) {
    const korvel::Parts p;
    Setting nan, mid;
    nan.bass = nan.input = std::numeric_limits<double>::quiet_NaN();
    mid.bass = mid.input = 0.5;
    korvel::Built record = korvel::buildRecordCircuit(p, Setting{});
    korvel::applySetting(record, nan);
    EXPECT_EQ(record.net, korvel::buildRecordCircuit(p, mid).net);
}

}  // namespace
