// From parameters to the engine's setting and the drum's head positions.
#include "plugin/setting_map.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plugin/plugin.h"

// Checks the two conversions on the way to the engine: settingFromParams reads the stored
// parameters into a korvel::Setting, and headUnits turns milliseconds into multiples of
// DRUM_UNIT_MS. Both are called directly, with no instance activated. Most comparisons are exact,
// so a change in rounding or in the order of arithmetic can fail them.
TEST(SettingFromParams, DefaultsGiveTheFactorySetting) {
    Plugin pl(nullptr);
    const korvel::Setting s = settingFromParams(pl.params);
    EXPECT_EQ(s.input, 0.25);
    EXPECT_EQ(s.swell, 0.5);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_EQ(s.bass, 0.5);
    EXPECT_EQ(s.treble, 0.5);
    EXPECT_EQ(s.dry, 0.67);
    EXPECT_EQ(s.mode, 1u);
    EXPECT_EQ(s.play, (std::array<uint8_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(s.feedback, (std::array<uint8_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(pl.cur.dry, s.dry);
}

// Rounding half to even would turn 0.5 into mode 0, where 1 is wanted. Negative values have to end
// at 0, as the mode is unsigned.
TEST(SettingFromParams, ModeRoundsHalvesAwayAndButtonsNeedMoreThanHalf) {
    struct Case {
        double mode;
        uint32_t want;
    } modes[] = {{0.4, 0}, {0.5, 1}, {0.6, 1}, {1.49, 1}, {1.5, 2}, {2.7, 2}, {-1, 0}, {-0.5, 0}};
    Plugin pl(nullptr);
    for (const Case& c : modes) {
        pl.params[P_MODE].store(c.mode);
        EXPECT_EQ(settingFromParams(pl.params).mode, c.want) << c.mode;
    }
    pl.params[P_PLAY1].store(0.5);
    pl.params[P_FEEDBACK1 + 3].store(0.51);
    pl.params[P_INPUT].store(12);  // not clamped here: the circuit builders clamp
    const korvel::Setting s = settingFromParams(pl.params);
    EXPECT_EQ(s.play[0], 0);
    EXPECT_EQ(s.feedback[3], 1);
    EXPECT_EQ(s.input, 1.2);
}

// Finite times are held between 20 and 770 ms, while NaN and both infinities give 1 unit. Snapping
// to whole units is narrow: 744 ms is about 10.0002 units and has to stay off 10.
TEST(HeadUnits, SnapsClampsAndFallsBack) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double ms;
        double units;
    } cases[] = {
        {74.39824945295405, 1},
        {148.7964989059081, 2},
        {223.19474835886214, 3},
        {297.5929978118162, 4},
        {20, 0.2688235294117647},
        {5, 0.2688235294117647},
        {770, 10.349705882352941},
        {1e9, 10.349705882352941},
        {NaN, 1},
        {INFINITY, 1},
        {-INFINITY, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(headUnits(c.ms), c.units) << c.ms;
    EXPECT_GT(headUnits(744), 10);
    EXPECT_NE(headUnits(744), 10);
    EXPECT_NEAR(headUnits(100), 100 / DRUM_UNIT_MS, 1e-15);
}
