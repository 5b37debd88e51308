// What the window shows is what the parameters say: pixels read back from the X server.
#include <cmath>
#include <numbers>

#include "gui/layout.h"
#include "tests/gui/fixture.h"

namespace {

using guitest::near;
using guitest::pixel;
using guitest::Rgb;
using guitest::str;
using korvelgui::HEAD_COLUMN_X;
using korvelgui::KNOB_SPOTS;
using korvelgui::MODE_BUTTONS;

constexpr Rgb FACE_UP{232, 223, 196};
constexpr Rgb FACE_DOWN{184, 173, 142};
constexpr Rgb LAMP{255, 176, 48};
constexpr Rgb POINTER{42, 38, 34};

// Each test starts with a shown editor 2600 pixels wide, writes parameter values or Gui fields
// directly, repaints and samples single pixels.
class Drawn : public guitest::Editor {
protected:
    void SetUp() override {
        Editor::SetUp();
        // GTEST_SKIP and a failed ASSERT leave only the function they stand in, so the base SetUp
        // may return here without a plug-in. Without this test, create would run on a null
        // instance.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
        ASSERT_TRUE(EXT_GUI.set_size(plugin, 2600, 418));
        ASSERT_TRUE(setParent(hostWindow()));
        ASSERT_TRUE(EXT_GUI.show(plugin));
    }
    void TearDown() override {
        if (img) XDestroyImage(img);
        Editor::TearDown();
    }

    // Stores the raw value without rounding or clamping, so a test can show how the drawing treats
    // a value between two steps, such as mode 1.6.
    void set(int p, double v) { pl().params[static_cast<size_t>(p)].store(v); }

    // Repaint and read the window back.
    void redraw() {
        // Calling show on a window already shown serves as the repaint. The ASSERTs end only
        // redraw itself, so callers test HasFatalFailure before they touch img, which is null when
        // the grab failed.
        ASSERT_TRUE(EXT_GUI.show(plugin));
        if (img) XDestroyImage(img);
        img = grab();
        ASSERT_NE(img, nullptr);
    }

    // The pixel under a point given in panel units.
    Rgb at(double x, double y) const {
        // Holds only at the 2600 pixel width that SetUp gives; a test that resizes must use
        // pixel() with its own coordinates. The product is cut to a whole pixel: x = 1085 gives
        // 989.8 and reads column 989.
        const double s = 2600.0 / 2850.0;
        return pixel(img, static_cast<int>(x * s), static_cast<int>(y * s));
    }

    XImage* img = nullptr;
};

int brightness(Rgb c) { return (c.r + c.g + c.b) / 3; }

TEST_F(Drawn, KnobPointerStandsAtTheAngleOfItsValue) {
    struct Case {
        int knob;
        double value;
        double degrees;  // clockwise from straight up
    };
    // The travel runs 300 degrees, from -150 to 150. On the 0 to 10 knob 2.5 is a quarter of the
    // way, -150 + 75 = -75. Knob 5 is not linear: 200 stands in the middle and 2000 at the end.
    for (const Case& c :
         {Case{2, 0, -150}, Case{2, 2.5, -75}, Case{2, 5, 0}, Case{2, 10, 150}, Case{5, 200, 0}, Case{5, 2000, 150},
          Case{6, -24, -150}, Case{8, 1, 50}, Case{10, 395, 0}, Case{13, 770, 150}}) {
        const int p = korvelgui::KNOB_PARAMS[c.knob];
        set(p, c.value);
        redraw();
        if (HasFatalFailure()) return;
        const auto& k = KNOB_SPOTS[c.knob];
        auto along = [&](double deg) {
            const double a = deg * std::numbers::pi / 180;
            // Window y grows downwards, hence the minus before the cosine. At -150 degrees the
            // point lies 0.225 r left of the centre and 0.39 r below it.
            return at(k.x + 0.45 * k.r * std::sin(a), k.y - 0.45 * k.r * std::cos(a));
        };
        const Rgb on = along(c.degrees);
        EXPECT_TRUE(near(on, POINTER, 30)) << "knob " << c.knob << " value " << c.value << ": " << str(on);
        // An all-dark knob would pass the check above as well; the bright face 50 degrees to
        // either side shows that the pointer is what was hit.
        for (double off : {-50.0, 50.0}) {
            const Rgb beside = along(c.degrees + off);
            EXPECT_GT(brightness(beside), 150)
                << "knob " << c.knob << " value " << c.value << " at " << off << " degrees off: " << str(beside);
        }
    }
}

TEST_F(Drawn, PressedModeButtonSitsLowerWithItsLamp) {
    struct Case {
        double mode;
        int pressed;
    };
    // Modes between the steps show the nearest button: 1.6 presses 2 and 0.49 presses 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{1.6, 2}, Case{0.49, 0}}) {
        set(5, c.mode);
        redraw();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) {
            const double cx = MODE_BUTTONS[i].x, cy = MODE_BUTTONS[i].y;
            if (i == c.pressed) {
                EXPECT_TRUE(near(at(cx + 29, cy - 6), LAMP, 3))
                    << "mode " << c.mode << " lamp " << str(at(cx + 29, cy - 6));
                EXPECT_TRUE(near(at(cx - 30, cy - 7), FACE_DOWN, 3)) << "mode " << c.mode;
            } else {
                // Sampled three units higher than the pressed button's lamp: a button that is up
                // must show its plain raised face there, neither lamp nor pressed colour.
                EXPECT_TRUE(near(at(cx + 29, cy - 9), FACE_UP, 3)) << "mode " << c.mode << " button " << i;
            }
        }
    }
}

TEST_F(Drawn, HeadButtonsLightTheirLamps) {
    // The two rows are complements, so a drawing that swapped parameters 10 to 13 with 6 to 9
    // would fail in all four columns.
    const bool feedback[4] = {true, false, false, true};
    const bool playback[4] = {false, true, true, false};
    for (int h = 0; h < 4; ++h) {
        set(10 + h, feedback[h] ? 1 : 0);
        set(6 + h, playback[h] ? 1 : 0);
    }
    redraw();
    if (HasFatalFailure()) return;
    for (int h = 0; h < 4; ++h) {
        const double x = HEAD_COLUMN_X[h];
        if (feedback[h])
            EXPECT_TRUE(near(at(x + 20, 96), LAMP, 3)) << "feedback " << h + 1 << " " << str(at(x + 20, 96));
        else
            EXPECT_TRUE(near(at(x + 20, 93), FACE_UP, 3)) << "feedback " << h + 1 << " " << str(at(x + 20, 93));
        if (playback[h])
            EXPECT_TRUE(near(at(x + 20, 168), LAMP, 3)) << "playback " << h + 1;
        else
            EXPECT_TRUE(near(at(x + 20, 165), FACE_UP, 3)) << "playback " << h + 1;
    }
}

TEST_F(Drawn, LeversPointUpWhenOn) {
    for (double on : {0.0, 1.0}) {
        set(16, on);
        set(24, on);
        redraw();
        if (HasFatalFailure()) return;
        for (double x : {2735.0, 1995.0}) {
            const double tipY = on > 0.5 ? 98 : 158;
            EXPECT_TRUE(near(at(x, tipY), {242, 242, 234}, 3)) << x << " on " << on << " " << str(at(x, tipY));
        }
    }
}

TEST_F(Drawn, HighlightsOutlineTheElementUnderThePointerAndTheDraggedKnob) {
    constexpr Rgb HIGHLIGHT{208, 154, 16};
    // Whether the highlight colour shows within a pixel of a point on the outline.
    auto outlined = [&](double x, double y) {
        const double s = 2600.0 / 2850.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (near(pixel(img, static_cast<int>(x * s) + dx, static_cast<int>(y * s) + dy), HIGHLIGHT, 25))
                    return true;
        return false;
    };
    struct Case {
        int hover, drag;
        double x, y;  // a point of the outline
    };
    // The points lie just outside the elements: a mode button reaches 40 units to each side and is
    // probed at 41, a head button 31 and 32. Knob rings run at 1.15 radii, 34.5 for a radius of 30
    // and 28.75 for 25. A hovered knob counts from 100, a dragged one from 0.
    for (const Case& c : {Case{1, -1, 1085 - 41, 128}, Case{12, -1, 1422 - 32, 100}, Case{23, -1, 1502 + 32, 172},
                          Case{30, -1, 2735 + 38, 128}, Case{31, -1, 1995 - 38, 128}, Case{104, -1, 950 + 34.5, 128},
                          Case{-1, 11, 1730 - 28.75, 128}}) {
        gui()->hover = -1;
        gui()->dragKnob = -1;
        redraw();
        if (HasFatalFailure()) return;
        EXPECT_FALSE(outlined(c.x, c.y)) << "hover " << c.hover << " drag " << c.drag << " before";
        gui()->hover = c.hover;
        gui()->dragKnob = c.drag;
        redraw();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(outlined(c.x, c.y)) << "hover " << c.hover << " drag " << c.drag;
    }
}

TEST_F(Drawn, MagicEyeBarsCloseWithTheLevel) {
    auto green = [](Rgb c) { return c.g > 150 && c.g > c.r + 60; };
    struct Case {
        double eye;
        double barWidth;  // panel units, each bar
    };
    // The bars grow towards each other from 270 and 390. With 120 units between them they meet at
    // 330 when each is 60 wide, and a level above 1 widens them no further.
    for (const Case& c : {Case{0, 14.4}, Case{0.25, 37.2}, Case{1, 60}, Case{4, 60}}) {
        gui()->eyeShown = c.eye;
        redraw();
        if (HasFatalFailure()) return;
        const double inner = c.barWidth - 2.5, outer = c.barWidth + 2.5;
        EXPECT_TRUE(green(at(270 + inner, 128))) << c.eye << " " << str(at(270 + inner, 128));
        EXPECT_TRUE(green(at(390 - inner, 128))) << c.eye;
        if (c.barWidth < 60) {
            EXPECT_FALSE(green(at(270 + outer, 128))) << c.eye << " " << str(at(270 + outer, 128));
            EXPECT_FALSE(green(at(390 - outer, 128))) << c.eye;
        } else {
            EXPECT_TRUE(green(at(330, 128))) << "the bars meet at " << c.eye;
        }
    }
}

TEST_F(Drawn, PanelPictureFillsTheTopAndTheStripTheRest) {
    ASSERT_TRUE(EXT_GUI.set_size(plugin, 2600, 418));
    redraw();
    if (HasFatalFailure()) return;
    // Below the picture (240 s = 218.9 px) only the strip's colour, where no text runs.
    EXPECT_TRUE(near(pixel(img, 2590, 225), {25, 27, 31}, 1)) << str(pixel(img, 2590, 225));
    EXPECT_TRUE(near(pixel(img, 2590, 410), {25, 27, 31}, 1));
    // At the picture's own width it is copied pixel for pixel.
    ASSERT_TRUE(EXT_GUI.set_size(plugin, 2850, 459));
    ASSERT_TRUE(EXT_GUI.show(plugin));
    XDestroyImage(img);
    img = grab();
    ASSERT_NE(img, nullptr);
    cairo_surface_t* panel = gui()->panel;
    ASSERT_NE(panel, nullptr);
    const unsigned char* data = cairo_image_surface_get_data(panel);
    const int stride = cairo_image_surface_get_stride(panel);
    for (auto [x, y] : {std::pair{20, 20}, {150, 60}, {600, 220}, {2800, 120}, {1300, 30}}) {
        // Cairo keeps a pixel as one native-endian 32-bit word with red in bits 16 to 23, then
        // green and blue; the stride counts bytes, so x is multiplied by 4.
        const uint32_t word = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
        const Rgb want{static_cast<int>(word >> 16 & 255), static_cast<int>(word >> 8 & 255),
                       static_cast<int>(word & 255)};
        EXPECT_TRUE(near(pixel(img, x, y), want, 1))
            << x << "," << y << " " << str(pixel(img, x, y)) << " vs " << str(want);
    }
}

TEST_F(Drawn, ScaledPanelIsMadeOncePerWidth) {
    cairo_surface_t* first = gui()->panelCache;
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(gui()->panelCacheScale, 2600.0 / 2850.0);
    EXPECT_EQ(cairo_image_surface_get_width(first), 2600);
    // The picture is 240 units high: 240 * 2600 / 2850 = 218.9 rounds up to 219, and 58.9 becomes
    // 59 at a width of 700.
    EXPECT_EQ(cairo_image_surface_get_height(first), 219);
    ASSERT_TRUE(EXT_GUI.show(plugin));
    EXPECT_EQ(gui()->panelCache, first) << "a repaint at the same width reuses it";
    ASSERT_TRUE(EXT_GUI.set_size(plugin, 700, 113));
    // set_size alone has already replaced the scaled copy; no show call stands between.
    EXPECT_DOUBLE_EQ(gui()->panelCacheScale, 700.0 / 2850.0);
    EXPECT_EQ(cairo_image_surface_get_width(gui()->panelCache), 700);
    EXPECT_EQ(cairo_image_surface_get_height(gui()->panelCache), 59);
}

}  // namespace
