// A drag with the server's own pointer (XTest): the window has asked for the right events,
// and the server keeps reporting the held button to it after the pointer has left.
#include <dlfcn.h>

#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::KVKNOB;

// XTest is loaded at run time, so the editor's own link needs no X extension library.
struct XTest {
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned, Bool, unsigned long);
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    Motion motion = lib ? reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
    Button button = lib ? reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
    ~XTest() {
        if (lib) dlclose(lib);
    }
    bool ok() const { return motion && button; }
};

using RealPointer = Panel;

TEST_F(RealPointer, DragLeavesTheWindowAndEndsWhereverTheButtonIsReleased) {
    XTest xt;
    if (!xt.ok()) GTEST_SKIP() << "no XTest library";
    Display* x = guitest::xdisplay();
    int rx = 0, ry = 0;
    Window child;
    ASSERT_TRUE(XTranslateCoordinates(x, gui()->win, DefaultRootWindow(x), 0, 0, &rx, &ry, &child));
    auto moveTo = [&](int wx, int wy) {
        xt.motion(x, -1, rx + wx, ry + wy, 0);
        XSync(x, False);
    };
    // Whatever fails, the shared server is left with the button up and the pointer away.
    struct Restore {
        XTest& xt;
        Display* x;
        bool down = false;
        ~Restore() {
            if (down) xt.button(x, 1, False, 0);
            xt.motion(x, -1, 2990, 1190, 0);
            XSync(x, False);
        }
    } restore{xt, x};

    store(2, 2.0);
    const int kx = px(KVKNOB[2].x), ky = px(KVKNOB[2].y);
    moveTo(kx, ky);
    tick();
    EXPECT_EQ(gui()->hover, 102);
    xt.button(x, 1, True, 0);
    restore.down = true;
    XSync(x, False);
    moveTo(kx, gui()->winH + 100);  // below the editor, inside the host's window
    tick();
    EXPECT_EQ(gui()->hover, -1) << "the pointer left";
    EXPECT_EQ(gui()->dragKnob, 2);
    EXPECT_EQ(value(2), 0.0);
    moveTo(kx, ky - px(125));
    tick();
    EXPECT_EQ(value(2), 7.0);
    moveTo(kx, gui()->winH + 100);
    xt.button(x, 1, False, 0);
    restore.down = false;
    XSync(x, False);
    tick();
    EXPECT_EQ(gui()->dragKnob, -1) << "the release outside reaches the window that had the press";
    EXPECT_EQ(flushed(), "B2 V2=0 V2=7 V2=0 E2");
}

}  // namespace
