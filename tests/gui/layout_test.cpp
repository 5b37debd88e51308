// The embedded panel picture the layout is drawn on.
#include "gui/layout.h"

#include <gtest/gtest.h>

#include "gui/gui.h"
#include "gui/panel.h"

namespace {

TEST(PanelPicture, IsABaselineThreeComponentJpegOfThePanelSize) {
    ASSERT_GT(KORVELPANEL_JPG_SIZE, 4u);
    EXPECT_EQ(KORVELPANEL_JPG[0], 0xFF);
    EXPECT_EQ(KORVELPANEL_JPG[1], 0xD8);
    // The first start-of-frame marker: SOF0 (baseline), 8 bits, height, width, components.
    size_t i = 2;
    // C4, C8 and CC lie within C0 to CF but mark no frame, so the scan passes over them. The i + 9
    // bound keeps the last byte read below, sof[9], inside the array.
    while (i + 9 < KORVELPANEL_JPG_SIZE &&
           !(KORVELPANEL_JPG[i] == 0xFF && KORVELPANEL_JPG[i + 1] >= 0xC0 && KORVELPANEL_JPG[i + 1] <= 0xCF &&
             KORVELPANEL_JPG[i + 1] != 0xC4 && KORVELPANEL_JPG[i + 1] != 0xC8 && KORVELPANEL_JPG[i + 1] != 0xCC))
        ++i;
    ASSERT_LT(i + 9, KORVELPANEL_JPG_SIZE);
    const unsigned char* sof = KORVELPANEL_JPG + i;
    EXPECT_EQ(sof[1], 0xC0) << "baseline";
    EXPECT_EQ(sof[4], 8);
    // Sizes are stored high byte first: 2850 is 0x0B22, so 11 * 256 + 34.
    EXPECT_EQ(sof[5] << 8 | sof[6], 240);
    EXPECT_EQ(sof[7] << 8 | sof[8], 2850);
    EXPECT_EQ(sof[9], 3);

    // The decoder must agree with the header read by hand; a bare Gui is enough, with no window
    // created here.
    korvelgui::Gui gui;
    gui.decodePanel();
    ASSERT_NE(gui.panel, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(gui.panel), 2850);
    EXPECT_EQ(cairo_image_surface_get_height(gui.panel), 240);
    EXPECT_EQ(cairo_image_surface_get_format(gui.panel), CAIRO_FORMAT_RGB24);
}

}  // namespace
