// The pump repaints only when an event changed something or what the window would show
// changed. A repaint is seen from outside: it covers a mark the test paints on the window.
#include <functional>

#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::KNOB_SPOTS;
using korvelgui::MODE_BUTTONS;

// Drives the editor one timer tick at a time and checks which ticks redraw its window.
// tickRepaints() paints a magenta square over the window's corner, runs a tick and reads a pixel
// back: if the magenta is gone, the window was redrawn. The tests send events or change parameters
// and engine state between ticks and compare the answers. State carries over from one tick to the
// next, so the order of steps within a test matters.
class Repaints : public Panel {
protected:
    // One tick; true when it repainted the window.
    bool tickRepaints() {
        Display* x = guitest::xdisplay();
        const Window win = gui()->win;
        GC gc = XCreateGC(x, win, 0, nullptr);
        XSetForeground(x, gc, 0xFF00FF);
        XFillRectangle(x, win, gc, 0, 0, 3, 3);
        XFreeGC(x, gc);
        tick();
        sync();
        // Pixel (1, 1) is the middle of the 3 by 3 mark. An image that cannot be read counts as no
        // repaint.
        XImage* img = XGetImage(x, win, 1, 1, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        const bool covered = !guitest::near(guitest::pixel(img, 0, 0), {255, 0, 255}, 8);
        XDestroyImage(img);
        return covered;
    }
};

TEST_F(Repaints, OnlyWhenAnEventOrTheShownStateChanged) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool repaint;
    };
    // Each step starts from what the one before left: the second leave changes nothing because the
    // first already cleared the hover.
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"an Expose alone", [this] { send(Expose, 0, 0); }, true},
        {"pointer moves over nothing", [this] { send(MotionNotify, px(40), px(40)); }, false},
        {"pointer onto a knob", [this] { send(MotionNotify, px(710), px(128)); }, true},
        {"pointer within that knob", [this] { send(MotionNotify, px(720), px(130)); }, false},
        {"pointer leaves", [this] { send(LeaveNotify, 0, 0); }, true},
        {"leaves again", [this] { send(LeaveNotify, 0, 0); }, false},
        {"host automation", [this] { store(2, 3); }, true},
        {"a change below four digits", [this] { store(14, 200.004); }, false},
        {"wheel over a switch", [this] { wheel(2735, 128, true); }, false},
        {"a release without a drag", [this] { send(ButtonRelease, px(710), px(128), 1); }, false},
        {"a click on the mode already set", [this] { click(MODE_BUTTONS[1].x, MODE_BUTTONS[1].y); }, true},
        {"the engine runs",
         [this] {
             pl().eyeLevel.store(0.5);
             processing();
         },
         true},
        {"the eye moves below a thousandth", [this] { pl().eyeLevel.store(0.5004); }, false},
        {"the eye moves", [this] { pl().eyeLevel.store(0.6); }, true},
        {"the engine stops", [this] { pl().active.store(false); }, true},
        {"a window size", [this] { resize(2000); }, true},
        {"nothing again", [] {}, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(tickRepaints(), s.repaint) << s.what;
    }
}

TEST_F(Repaints, TheLoadFigureRepaintsAtMostEveryFifteenthTick) {
    processing();
    int repaints = 0;
    for (int n = 1; n <= 45; ++n) {
        // The load differs on every tick, yet 45 ticks allow 45 / 15 = 3 rewrites of the figure.
        pl().cpuLoad.store(0.01 * n);
        repaints += tickRepaints() ? 1 : 0;
    }
    EXPECT_EQ(repaints, 3);
    // A rewritten line that reads the same shows nothing new.
    repaints = 0;
    for (int n = 1; n <= 45; ++n) repaints += tickRepaints() ? 1 : 0;
    EXPECT_EQ(repaints, 0);
    // The idle state changes the text beyond the load figure, so it need not wait for the
    // fifteenth tick.
    pl().idle.store(true);
    EXPECT_TRUE(tickRepaints()) << "the idle state shows at once";
}

TEST_F(Repaints, ADragRepaintsOnEveryMove) {
    pressKnob(2);
    EXPECT_TRUE(tickRepaints());
    for (int units : {10, 20, 30}) {
        moveBy(2, units);
        EXPECT_TRUE(tickRepaints()) << units;
    }
    // No move came since the last tick, and holding the button alone redraws nothing.
    EXPECT_FALSE(tickRepaints());
    releaseAt(2);
    EXPECT_TRUE(tickRepaints());
}

}  // namespace
