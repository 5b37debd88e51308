// Knob travel of each parameter, and the embedded panel picture the layout is drawn on.
#include "gui/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/gui.h"
#include "gui/panel.h"

namespace {

TEST(Knob01, MapsEachScaleOntoTheTravel) {
    struct Case {
        int p;
        double v, pos;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 10, 1}, Case{17, 6.7, 0.67}, Case{19, 12, 1.2}, Case{14, 20, 0},
                          Case{14, 10, 0}, Case{14, 200, 0.5}, Case{14, 2000, 1}, Case{15, -24, 0}, Case{15, 0, 0.5},
                          Case{15, 24, 1}, Case{18, 0.25, 0}, Case{18, 0.1, 0}, Case{18, 1, 2.0 / 3}, Case{18, 2, 1},
                          Case{20, 20, 0}, Case{21, 395, 0.5}, Case{23, 770, 1}, Case{22, 10, -10.0 / 750}}) {
        EXPECT_NEAR(korvelgui::knob01(c.p, c.v), c.pos, 1e-12) << "parameter " << c.p << " value " << c.v;
    }
}

TEST(PanelPicture, IsABaselineThreeComponentJpegOfThePanelSize) {
    ASSERT_GT(KORVELPANEL_JPG_SIZE, 4u);
    EXPECT_EQ(KORVELPANEL_JPG[0], 0xFF);
    EXPECT_EQ(KORVELPANEL_JPG[1], 0xD8);
    // The first start-of-frame marker: SOF0 (baseline), 8 bits, height, width, components.
    size_t i = 2;
    while (i + 9 < KORVELPANEL_JPG_SIZE &&
           !(KORVELPANEL_JPG[i] == 0xFF && KORVELPANEL_JPG[i + 1] >= 0xC0 && KORVELPANEL_JPG[i + 1] <= 0xCF &&
             KORVELPANEL_JPG[i + 1] != 0xC4 && KORVELPANEL_JPG[i + 1] != 0xC8 && KORVELPANEL_JPG[i + 1] != 0xCC))
        ++i;
    ASSERT_LT(i + 9, KORVELPANEL_JPG_SIZE);
    const unsigned char* sof = KORVELPANEL_JPG + i;
    EXPECT_EQ(sof[1], 0xC0) << "baseline";
    EXPECT_EQ(sof[4], 8);
    EXPECT_EQ(sof[5] << 8 | sof[6], 240);
    EXPECT_EQ(sof[7] << 8 | sof[8], 2850);
    EXPECT_EQ(sof[9], 3);

    korvelgui::Gui gui;
    gui.decodePanel();
    ASSERT_NE(gui.panel, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(gui.panel), 2850);
    EXPECT_EQ(cairo_image_surface_get_height(gui.panel), 240);
    EXPECT_EQ(cairo_image_surface_get_format(gui.panel), CAIRO_FORMAT_RGB24);
}

}  // namespace
