// From parameters to the engine's setting and the drum's head positions.
#include "instance/setting_map.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "circuits/parts.h"
#include "engine/drum.h"
#include "plugin/plugin.h"

namespace {

// Every field of a setting in one list, so whole settings compare and a case names one field.
enum Field { INPUT, SWELL, VOLUME, BASS, TREBLE, DRY, MODE, PLAY1, FEEDBACK1 = PLAY1 + 4, FIELD_COUNT = FEEDBACK1 + 4 };

std::vector<double> fields(const korvel::Setting& s) {
    std::vector<double> f{s.input, s.swell, s.volume, s.bass, s.treble, s.dry, static_cast<double>(s.mode)};
    for (uint8_t on : s.play) f.push_back(on);
    for (uint8_t on : s.feedback) f.push_back(on);
    return f;
}

}  // namespace

// The circuits cannot see the parameter table, so their factory setting (korvel::Setting{}) is
// written out again there: the table's defaults must give exactly it. Each parameter moved off
// its default must then change its own field, and no other.
TEST(SettingFromParams, DefaultsGiveTheFactorySetting) {
    Plugin pl(nullptr);
    const std::vector<double> factory = fields(korvel::Setting{});
    ASSERT_EQ(factory.size(), static_cast<size_t>(FIELD_COUNT));
    EXPECT_EQ(fields(settingFromParams(pl.params)), factory);
    EXPECT_EQ(fields(pl.cur), factory) << "the setting a new instance starts from";

    struct Case {
        uint32_t param;
        double value;
        int field;
        double want;
    };
    const Case cases[] = {
        {P_INPUT, 7.5, INPUT, 0.75},
        {P_SWELL, 2, SWELL, 0.2},
        {P_VOLUME, 3, VOLUME, 0.3},
        {P_BASS, 8, BASS, 0.8},
        {P_TREBLE, 1, TREBLE, 0.1},
        {P_DRY, 4, DRY, 0.4},
        {P_MODE, 0, MODE, 0},
        {P_MODE, 2, MODE, 2},
        {P_PLAY1, 1, PLAY1, 1},
        {P_PLAY1 + 1, 0, PLAY1 + 1, 0},
        {P_PLAY1 + 2, 1, PLAY1 + 2, 1},
        {P_PLAY1 + 3, 1, PLAY1 + 3, 1},
        {P_FEEDBACK1, 1, FEEDBACK1, 1},
        {P_FEEDBACK1 + 1, 0, FEEDBACK1 + 1, 0},
        {P_FEEDBACK1 + 2, 1, FEEDBACK1 + 2, 1},
        {P_FEEDBACK1 + 3, 1, FEEDBACK1 + 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PARAM_TABLE[c.param].name);
        pl.params[c.param].store(c.value);
        std::vector<double> want = factory;
        want[static_cast<size_t>(c.field)] = c.want;
        ASSERT_NE(want, factory) << "a case that moves nothing shows nothing";
        EXPECT_EQ(fields(settingFromParams(pl.params)), want);
        pl.params[c.param].store(PARAM_TABLE[c.param].def);
    }
}

// The layers below the shell keep their own copies of two parameter figures: the dry
// trimmer's factory position, which the engine warms up and calibrates at, and the
// Varispeed range the drum clamps to. They must stay the table's.
TEST(SettingFromParams, LowerLayersKeepTheTablesDryDefaultAndVarispeedRange) {
    EXPECT_EQ(korvel::Parts{}.dryDefault, knobPosition(P_DRY, PARAM_TABLE[P_DRY].def));
    const ParamDesc& v = PARAM_TABLE[P_VARISPEED];
    EXPECT_EQ(korvel::clampVarispeed(0), v.min);
    EXPECT_EQ(korvel::clampVarispeed(v.min), v.min);
    EXPECT_EQ(korvel::clampVarispeed(v.max), v.max);
    EXPECT_EQ(korvel::clampVarispeed(100), v.max);
    EXPECT_EQ(korvel::clampVarispeed(std::numeric_limits<double>::quiet_NaN()), v.def);
}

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
