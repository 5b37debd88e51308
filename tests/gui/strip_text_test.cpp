// The two lines of the text strip and the head delay labels, formatted from the parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "gui/gui.h"
#include "gui/status_line.h"
#include "instance/params.h"
#include "tests/common/german_locale.h"

namespace {

// An editor without a window whose parameters are the defaults plus a few changes.
struct Panel {
    // Fills values with the table's defaults, then overwrites those listed in changes by parameter
    // number. getParam keeps a pointer to this Panel, so a copied or moved one would go on reading
    // the values of the first; the tests build each Panel in place.
    explicit Panel(std::map<int, double> changes, double eye = 0) {
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) values[i] = PARAM_TABLE[i].def;
        for (auto [i, v] : changes) values[static_cast<size_t>(i)] = v;
        gui.getParam = [this](int i) { return values[static_cast<size_t>(i)]; };
        gui.eyeShown = eye;
    }
    std::array<double, PARAM_COUNT> values{};
    korvelgui::Gui gui;
};

constexpr double U = 74.39824945295405;  // one head spacing in ms at 50 Hz

TEST(SetupLine, DescribesTheModeWithItsHeads) {
    struct Case {
        std::map<int, double> changes;
        const char* line;
    };
    // Parameter 5 picks the mode by rounding: 1.49 is still REPEAT, 1.6 already SWELL. 6, 7 and 8
    // switch playback heads 1 to 3, and 10, 11 and 13 feedback heads 1, 2 and 4; by default only
    // head 2 is on for both. The times follow from U: 2 * 74.4 = 149 ms, and 148.8 / 1.2 = 124 ms
    // at 60 Hz. SWELL plays all four heads even with the playback switches off.
    const Case cases[] = {
        {{}, "REPEAT  playback 149 ms, feedback 2"},
        {{{6, 1}, {8, 1}, {10, 1}, {13, 1}}, "REPEAT  playback 74 + 149 + 223 ms, feedback 1+2+4"},
        {{{7, 0}, {11, 0}}, "REPEAT  playback none (no echo), feedback none (single echoes)"},
        {{{5, 0}}, "ECHO  playback 149 ms, feedback off (single echoes)"},
        {{{5, 0}, {7, 0}}, "ECHO  playback none (no echo), feedback off (single echoes)"},
        {{{5, 2}, {7, 0}}, "SWELL  all four heads to the output (74 + 149 + 223 + 298 ms), feedback heads 2"},
        {{{5, 1.6}, {11, 0}},
         "SWELL  all four heads to the output (74 + 149 + 223 + 298 ms), feedback heads none (no repeats)"},
        {{{5, 1.49}, {16, 1}}, "REPEAT  playback 124 ms, feedback 2"},
        {{{18, 2}, {21, 770}}, "REPEAT  playback 385 ms, feedback 2"},
        {{{18, 0.1}}, "REPEAT  playback 595 ms, feedback 2"},  // varispeed below 0.25 counts as 0.25
    };
    for (const Case& c : cases) {
        Panel p(c.changes);
        EXPECT_EQ(p.gui.setupLine(), c.line);
    }
}

TEST(LevelLine, GivesTheRecordLevelAndTheDrumSpeed) {
    const std::string rest = " dB re wire saturation (magic eye)   \u00b7   drum ";
    struct Case {
        std::map<int, double> changes;
        double eye;
        std::string line;
    };
    // The level is 20 * log10(eye) in whole dB: 0.5 gives -6.02, shown as -6, and 1.2e-5 gives
    // -98.4. An eye of 0 or of 1e-5, which is -100 dB, reads as below the range, and 0.99 must
    // read 0 and not -0. The drum speed scales with mains and varispeed: 457 * 2 = 914 mm/s, and a
    // varispeed of 0.1 counts as 0.25, giving 114.
    const Case cases[] = {
        {{}, 0, "RECORD LEVEL below \u221299" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 1e-5, "RECORD LEVEL below \u221299" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 1, "RECORD LEVEL 0" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 0.5, "RECORD LEVEL -6" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 0.99, "RECORD LEVEL 0" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 2, "RECORD LEVEL 6" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{}, 1.2e-5, "RECORD LEVEL -98" + rest + "71 rpm at 50 Hz, 457 mm/s"},
        {{{16, 1}}, 0, "RECORD LEVEL below \u221299" + rest + "85 rpm at 60 Hz, 548 mm/s"},
        {{{18, 2}}, 0, "RECORD LEVEL below \u221299" + rest + "142 rpm at 50 Hz with varispeed, 914 mm/s"},
        {{{18, 0.1}}, 0, "RECORD LEVEL below \u221299" + rest + "18 rpm at 50 Hz with varispeed, 114 mm/s"},
        {{{19, 5}},
         0,
         "RECORD LEVEL below \u221299" + rest + "71 rpm at 50 Hz, 457 mm/s, wobble +15 um, +/-0.50 % speed"},
        {{{19, 1e-7}}, 0, "RECORD LEVEL below \u221299" + rest + "71 rpm at 50 Hz, 457 mm/s"},
    };
    for (const Case& c : cases) {
        Panel p(c.changes, c.eye);
        EXPECT_EQ(p.gui.levelLine(), c.line) << c.eye;
    }
}

TEST(HeadTime, FollowsMainsAndVarispeed) {
    struct Case {
        std::map<int, double> changes;
        int head;
        double ms;
    };
    // A head's time is its own parameter divided by mains / 50 and by varispeed. Head index 2
    // reads parameter 22: 770 / (1.2 * 0.5) = 770 / 0.6.
    for (const Case& c : {Case{{}, 0, U}, Case{{{16, 1}}, 0, U / 1.2}, Case{{{18, 2}}, 3, 4 * U / 2},
                          Case{{{18, 0.1}}, 1, 2 * U / 0.25}, Case{{{22, 770}, {16, 1}, {18, 0.5}}, 2, 770 / 0.6}}) {
        Panel p(c.changes);
        EXPECT_DOUBLE_EQ(p.gui.headTimeMs(c.head), c.ms);
    }
    Panel sixty(std::map<int, double>{{16, 1}});
    char label[16];
    // 74.398 / 1.2 = 61.998, which the label rounds to 62.
    std::snprintf(label, sizeof label, "%.0f ms", sixty.gui.headTimeMs(0));
    EXPECT_STREQ(label, "62 ms");
}

// The host's locale (here one with a decimal comma) leaves the editor's texts as they are,
// like the parameter and state texts.
TEST(EditorTexts, IgnoreTheProcessLocale) {
    GermanLocale german;
    ASSERT_TRUE(german.ok()) << "localedef (Debian package locales) is needed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");  // the locale really writes commas

    EXPECT_EQ(korvelgui::statusCandidate({0.29, 44100, false}), "CPU 29.0 % of one core \u00b7 44100 Hz");
    // The temporary Panel lives to the end of this statement, and the string outlives it. At
    // varispeed 1.25 the speed is 457 * 1.25 = 571 mm/s.
    const std::string wobbly = Panel(std::map<int, double>{{19, 5}, {18, 1.25}}).gui.levelLine();
    EXPECT_NE(wobbly.find("+/-0.50 % speed"), std::string::npos) << wobbly;
    EXPECT_NE(wobbly.find("571 mm/s"), std::string::npos) << wobbly;
    EXPECT_EQ(Panel(std::map<int, double>{{5, 2}}).gui.setupLine(),
              "SWELL  all four heads to the output (74 + 149 + 223 + 298 ms), feedback heads 2");
}

}  // namespace
