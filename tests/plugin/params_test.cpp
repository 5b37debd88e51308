// The parameter table, value texts, text parsing and host event intake, through the loaded .clap.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/events.h"
#include "instance/params.h"
#include "tests/common/german_locale.h"
#include "tests/plugin/fixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// One expected row of the parameter table. The row's index is the parameter id, and stepped
// decides which flags are expected.
struct Row {
    const char* name;
    double min, max, def;
    bool stepped;
};

// These values are written out and not taken from PARAM_TABLE, so an accidental change there
// fails. The order matters beyond display: saved state names parameters by number, as in
// "17=7.25", so moving a row would give old states a different meaning.
const Row ROWS[25] = {
    {"Input", 0, 10, 2.5, false},
    {"Length of swell", 0, 10, 5, false},
    {"Volume", 0, 10, 10, false},
    {"Bass", 0, 10, 5, false},
    {"Treble", 0, 10, 5, false},
    {"Mode", 0, 2, 1, true},
    {"Playback head 1", 0, 1, 0, true},
    {"Playback head 2", 0, 1, 1, true},
    {"Playback head 3", 0, 1, 0, true},
    {"Playback head 4", 0, 1, 0, true},
    {"Feedback head 1", 0, 1, 0, true},
    {"Feedback head 2", 0, 1, 1, true},
    {"Feedback head 3", 0, 1, 0, true},
    {"Feedback head 4", 0, 1, 0, true},
    {"Level (mV at 0 dBFS)", 20, 2000, 200, false},
    {"Output (dB)", -24, 24, 0, false},
    {"Mains (drum speed)", 0, 1, 0, true},
    {"Dry (trimmer TD)", 0, 10, 6.7, false},
    {"Varispeed (mod)", 0.25, 2, 1, false},
    {"Wobble (worn drum)", 0, 10, 0, false},
    {"Head 1 position (ms at 50 Hz)", 20, 770, 74.39824945295405, false},
    {"Head 2 position (ms at 50 Hz)", 20, 770, 148.7964989059081, false},
    {"Head 3 position (ms at 50 Hz)", 20, 770, 223.19474835886214, false},
    {"Head 4 position (ms at 50 Hz)", 20, 770, 297.5929978118162, false},
    {"Head link (heads move together)", 0, 1, 0, true},
};

}  // namespace

TEST_F(PluginTest, TwentyFiveRowsWithNamesRangesDefaultsAndFlags) {
    ASSERT_EQ(inst.params->count(p), 25u);
    for (uint32_t i = 0; i < 25; ++i) {
        clap_param_info_t info;
        // The record starts out full of 0xAB, so any field that get_info leaves unset shows up as
        // garbage and not as a lucky zero.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_TRUE(inst.params->get_info(p, i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, ROWS[i].name);
        EXPECT_STREQ(info.module, "Korvel Vantrell");
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, ROWS[i].min);
        EXPECT_EQ(info.max_value, ROWS[i].max);
        EXPECT_EQ(info.default_value, ROWS[i].def);
        const uint32_t want = ROWS[i].stepped ? CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM
                                              : CLAP_PARAM_IS_AUTOMATABLE;
        EXPECT_EQ(info.flags, want) << i;
        // The whole record was cleared: no garbage after the strings.
        EXPECT_EQ(info.name[sizeof info.name - 1], 0);
        EXPECT_EQ(info.module[sizeof info.module - 1], 0);
        // A fresh instance holds each parameter at its default.
        EXPECT_EQ(inst.value(i), ROWS[i].def);
    }
    // Multiplying by four is exact in binary floating point, so head 4 must be exactly four times
    // head 1, with no tolerance.
    EXPECT_EQ(ROWS[20].def * 4, ROWS[23].def);
}

TEST_F(PluginTest, IndicesPastTheTableAreRefusedAndOutputsUntouched) {
    clap_param_info_t info;
    // The values 77, 42 and "keep" are markers: a refused call must leave all three as they are.
    info.id = 77;
    double v = 42;
    char buf[8] = "keep";
    // 25 is the first index past the table, and UINT32_MAX catches a signed comparison.
    for (uint32_t id : {25u, 26u, 1000u, UINT32_MAX}) {
        EXPECT_FALSE(inst.params->get_info(p, id, &info));
        EXPECT_FALSE(inst.params->get_value(p, id, &v));
        EXPECT_FALSE(inst.params->value_to_text(p, id, 1, buf, sizeof buf));
        EXPECT_FALSE(inst.params->text_to_value(p, id, "1", &v));
    }
    EXPECT_EQ(info.id, 77u);
    EXPECT_EQ(v, 42);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(PluginTest, ValueToText) {
    // Named rows round to the nearest entry and clamp: 0.5 gives Repeat, 0.49 Echo, 7 Swell, and
    // NaN falls to the first name. Numbers are printed as given, without clamping, so 1e20 needs
    // room for all its digits. Exact halves go to the even digit, 6.25 to "+6.2" and 20.5 to "20",
    // and a small negative value keeps its sign as "-0.0".
    struct Case {
        clap_id id;
        double value;
        const char* text;
    } cases[] = {
        {5, 1.6, "Swell"},      {5, -3, "Echo"},       {5, 7, "Swell"},
        {5, 0.5, "Repeat"},     {5, 0.49, "Echo"},     {5, NaN, "Echo"},
        {5, Inf, "Swell"},      {5, -Inf, "Echo"},     {6, 1, "On"},
        {6, 0.2, "Off"},        {16, 1, "60 Hz"},      {16, 0, "50 Hz"},
        {15, 0, "+0.0 dB"},     {15, -24, "-24.0 dB"}, {15, 6.25, "+6.2 dB"},
        {15, -0.04, "-0.0 dB"}, {14, 200, "200 mV"},   {14, 20.5, "20 mV"},
        {18, 1, "1.00x"},       {18, 0.255, "0.26x"},  {20, 74.39824945295405, "74.4"},
        {0, 2.5, "2.5"},        {17, 6.7, "6.7"},      {0, 1e20, "100000000000000000000.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(inst.text(c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST_F(PluginTest, ValueToTextTruncatesToTheCapacity) {
    // Four bytes hold three characters and the terminator, so "2000 mV" becomes "200" and "Repeat"
    // becomes "Rep". Truncated text still counts as success.
    char buf[4];
    ASSERT_TRUE(inst.params->value_to_text(p, 14, 2000, buf, sizeof buf));
    EXPECT_STREQ(buf, "200");
    ASSERT_TRUE(inst.params->value_to_text(p, 5, 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "Rep");
    buf[0] = 'x';
    // A capacity of 0 leaves no room even for the terminator, so nothing may be written, yet the
    // call still succeeds.
    ASSERT_TRUE(inst.params->value_to_text(p, 5, 1, buf, 0));
    EXPECT_EQ(buf[0], 'x');
}

TEST_F(PluginTest, TextToValue) {
    // A text that begins with one of the row's names gives that name's index, and case counts:
    // "Swell and more" is 2 but "swell" is not a name. Anything else is read as a number with its
    // unit ignored, and gives 0 if there is none. The result is not clamped, so "60" on the mains
    // row is 60, while "60 Hz" is 1.
    struct Case {
        clap_id id;
        const char* text;
        double value;
    } cases[] = {
        {5, "Swell", 2},  {5, "Swell and more", 2}, {5, "swell", 0},     {5, "Echo", 0},        {5, "1", 1},
        {16, "60 Hz", 1}, {16, "60", 60},           {15, "-6.0 dB", -6}, {15, "  +3.5dB", 3.5}, {0, "abc", 0},
        {0, "", 0},       {14, "1e3 mV", 1000},     {24, "On", 1},       {24, "Off", 0},        {18, "2.5x", 2.5},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a call that returned true without writing a value would fail.
        double v = -99;
        ASSERT_TRUE(inst.params->text_to_value(p, c.id, c.text, &v));
        EXPECT_EQ(v, c.value) << c.id << " \"" << c.text << '"';
    }
}

// Hosts on Qt or GTK run in the user's locale, where printf writes "2,5" and strtod stops at ".".
TEST_F(PluginTest, TextsIgnoreTheProcessLocale) {
    GermanLocale german;
    ASSERT_TRUE(german.ok()) << "localedef (Debian package locales) is needed";
    char probe[16];
    // Without this probe the test would pass for nothing on a system where the locale did not take
    // effect.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");  // the locale really writes commas

    EXPECT_EQ(inst.text(0, 2.5), "2.5");
    EXPECT_EQ(inst.text(15, -6), "-6.0 dB");
    double v = 0;
    // In this locale strtod would stop at the point and return 1.
    ASSERT_TRUE(inst.params->text_to_value(p, 18, "1.25x", &v));
    EXPECT_EQ(v, 1.25);
    // State text must also use points in any locale, or a project saved on one system would load
    // 7.25 as 7 on another.
    EXPECT_TRUE(inst.load("17=7.25\n"));
    EXPECT_EQ(inst.value(17), 7.25);
    EXPECT_NE(inst.save().find("17=7.25\n"), std::string::npos);
}

TEST_F(PluginTest, HostEventsAreClampedAndStored) {
    // Values outside a row's range stop at its nearest end. A stepped row keeps its fraction, so
    // Mode stores 1.7 as it came, and rounding is left to the readers of the value.
    struct Case {
        clap_id id;
        double value;
        double stored;
    } cases[] = {
        {2, 1000, 10}, {2, -1, 0}, {2, 3.3, 3.3}, {5, 1.7, 1.7}, {14, 5, 20}, {15, 30, 24}, {18, 0, 0.25},
    };
    for (const Case& c : cases) {
        host::InputEvents ev;
        ev.paramValue(c.id, c.value);
        inst.params->flush(p, &ev.list, nullptr);
        EXPECT_EQ(inst.value(c.id), c.stored) << c.id;
    }
}

// Process runs with denormals taken as zero: in the clang build a negative subnormal passed
// the clamp of a row whose minimum is zero and stayed in the store below that minimum.
TEST_F(PluginTest, SubnormalValuesInAProcessCallAreStoredInRange) {
    // The smallest positive double. With denormals taken as zero, -tiny < 0 is false, so a plain
    // clamp lets it through.
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (const double v : {-tiny, -1e-310, tiny}) {
        host::InputEvents ev;
        ev.paramValue(P_BASS, v);
        // Zero frames and no audio buffers make this call carry events alone. It must be process
        // and not flush, because process is what switches the floating-point mode.
        inst.process(0, nullptr, nullptr, &ev);
        const double stored = inst.value(P_BASS);
        // The check runs outside process, where subnormals compare normally again, so a stored
        // -tiny is seen as below 0.
        EXPECT_TRUE(stored >= 0 && stored <= 10 && std::fpclassify(stored) != FP_SUBNORMAL) << v << " gave " << stored;
    }
}

TEST_F(PluginTest, ForeignAndInvalidEventsChangeNothing) {
    host::InputEvents ev;
    ev.paramValue(2, NaN);
    ev.paramValue(2, Inf);
    ev.paramValue(2, -Inf);
    ev.paramValue(25, 1);
    ev.paramValue(UINT32_MAX, 1);
    ev.paramValue(2, 3, 0, 1);  // another event space
    // A modulation event must not change the stored value of the parameter it names.
    clap_event_param_mod_t mod{};
    mod.header = {sizeof mod, 0, 0, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = 2;
    mod.amount = 0.5;
    ev.raw(&mod, sizeof mod);
    clap_event_note_t note{};
    note.header = {sizeof note, 0, 0, CLAP_EVENT_NOTE_ON, 0};
    ev.raw(&note, sizeof note);
    // This header claims to be a parameter value but ends after its own 16 bytes. Reading param_id
    // or value from it would run past the event, so the size has to be checked before the cast.
    clap_event_header_t shortValue = {sizeof shortValue, 0, 0, CLAP_EVENT_PARAM_VALUE, 0};
    ev.raw(&shortValue, sizeof shortValue);
    clap_event_header_t odd = {16, 0, 0, 999, 0};
    ev.raw(&odd, sizeof odd);

    inst.params->flush(p, &ev.list, nullptr);
    // 10 is Volume's default, so taking the 3 from the foreign event space or a clamped -Inf would
    // show here.
    EXPECT_EQ(inst.value(2), 10);
    inst.params->flush(p, nullptr, nullptr);
    EXPECT_EQ(inst.value(2), 10);

    // The same list raises no dirty flag on a record of our own.
    Plugin pl(nullptr);
    // The flag is cleared first so that its starting value cannot decide the result.
    pl.dirty.store(false);
    applyParamEvents(pl, &ev.list);
    EXPECT_FALSE(pl.dirty.load());
    applyParamEvents(pl, nullptr);
    EXPECT_FALSE(pl.dirty.load());
    // A valid event has to raise the flag, which shows that the checks above could have failed.
    host::InputEvents good;
    good.paramValue(2, 3);
    applyParamEvents(pl, &good.list);
    EXPECT_TRUE(pl.dirty.load());
    EXPECT_EQ(pl.params[2].load(), 3);
}

TEST_F(PluginTest, ThousandsOfEventsTakeTheLastValue) {
    host::InputEvents ev;
    // Each parameter gets 200 events. The last one in the loop for parameter 3 is i = 4978, which
    // carries 1, so 4.5 proves that the final event won and none was cut off.
    for (int i = 0; i < 5000; ++i) ev.paramValue(i % 25, i % 7);
    ev.paramValue(3, 4.5);
    host::OutputEvents out;
    inst.params->flush(p, &ev.list, &out.list);
    EXPECT_EQ(inst.value(3), 4.5);
    // Values that came from the host are not sent back to it as output events.
    EXPECT_TRUE(out.events.empty());
}

TEST(KnobTaper, MapsEachScaleOntoTheTravel) {
    struct Case {
        uint32_t p;
        double v, pos;
    };
    // Level and Varispeed are logarithmic: 200 mV is halfway from 20 to 2000, and 1x lies two of
    // the three octaves from 0.25 to 2, at 2/3. The other rows are linear, as with (395 - 20) /
    // 750 = 0.5. Below the minimum a logarithmic row stops at 0, while linear rows run past the
    // ends, 12 on a 0 to 10 scale giving 1.2.
    for (const Case& c : {Case{0, 0, 0}, Case{2, 10, 1}, Case{17, 6.7, 0.67}, Case{19, 12, 1.2}, Case{14, 20, 0},
                          Case{14, 10, 0}, Case{14, 200, 0.5}, Case{14, 2000, 1}, Case{15, -24, 0}, Case{15, 0, 0.5},
                          Case{15, 24, 1}, Case{18, 0.25, 0}, Case{18, 0.1, 0}, Case{18, 1, 2.0 / 3}, Case{18, 2, 1},
                          Case{20, 20, 0}, Case{21, 395, 0.5}, Case{23, 770, 1}, Case{22, 10, -10.0 / 750}}) {
        EXPECT_NEAR(knobPosition(c.p, c.v), c.pos, 1e-12) << "parameter " << c.p << " value " << c.v;
    }
}

TEST(KnobTaper, PositionsLandOnTheRowsStepFromStopToStop) {
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const ParamDesc& d = PARAM_TABLE[i];
        // The number of steps per unit must be whole: a step of 0.5 gives 2, while 0.3 would fail.
        EXPECT_EQ(1 / d.step, std::round(1 / d.step)) << d.name << ": the steps are counted per unit";
        if (d.names) continue;
        // Both stops must give the row's limits exactly, although a logarithmic scale computed by
        // powers could miss them by a rounding error.
        EXPECT_EQ(knobValue(i, 0), d.min) << d.name;
        EXPECT_EQ(knobValue(i, 1), d.max) << d.name;
    }
    struct Case {
        uint32_t p;
        double pos, v;
    };
    // Positions between steps go to the nearest one: Level at 0.26 is 20 * 100^0.26 = 66.2, giving
    // 66, and head 1 at 0.0734 is 20 + 55.05, giving 75. The comparison is exact, so the result
    // must be the same double as the written decimal.
    for (const Case& c :
         {Case{P_DRY, 0.674, 6.7}, Case{P_VOLUME, 0.05, 0.5}, Case{P_LEVEL, 0.5, 200}, Case{P_LEVEL, 0.26, 66},
          Case{P_OUTPUT, 0.5, 0}, Case{P_OUTPUT, 0.51, 0.5}, Case{P_VARISPEED, 2.0 / 3, 1},
          Case{P_VARISPEED, 0.1, 0.31}, Case{P_HEAD1, 0.0734, 75}, Case{P_HEAD1 + 3, 0.37, 297.5}}) {
        EXPECT_EQ(knobValue(c.p, c.pos), c.v) << "parameter " << c.p << " at " << c.pos;
    }
}
