// What the editor tests share: the test's own X connection with an error handler that plays
// the host's, an in-process plug-in instance, and reading window state and pixels back.
#pragma once

// Before Xlib, whose None and Bool macros would break gtest's own names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/x11_editor.h"
#include "gui/x_errors.h"
#include "plugin/editor_ext.h"
#include "plugin/entry.h"
#include "plugin/plugin.h"
#include "tools/host/host.h"

namespace guitest {

// The "host's" X error handler: counts what reaches it instead of ending the process.
struct HostErrors {
    static inline int count = 0;
    static inline unsigned char lastCode = 0;
    static int handler(Display*, XErrorEvent* e) {
        ++count;
        lastCode = e->error_code;
        return 0;
    }
};

// The test's connection, opened once; tests that reach it run under an X server.
inline Display* xdisplay() {
    static Display* d = [] {
        Display* x = XOpenDisplay(nullptr);
        XSetErrorHandler(HostErrors::handler);
        return x;
    }();
    return d;
}

inline korvelgui::xerrors::Handler currentHandler() {
    const korvelgui::xerrors::Handler h = XSetErrorHandler(HostErrors::handler);
    XSetErrorHandler(h);
    return h;
}

struct Rgb {
    int r, g, b;
};

// One pixel of an image read with XGetImage, whatever the visual's channel layout.
inline Rgb pixel(XImage* img, int x, int y) {
    const unsigned long p = XGetPixel(img, x, y);
    auto ch = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? static_cast<int>(((p >> shift) & mask) * 255 / mask) : 0;
    };
    return {ch(img->red_mask), ch(img->green_mask), ch(img->blue_mask)};
}

inline bool near(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A plug-in instance of the shell and editor linked into the test, driven through its GUI table.
class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xdisplay()) GTEST_SKIP() << "no X server";
        remake();
        HostErrors::count = 0;
    }
    void TearDown() override {
        instance.reset();
        for (Window w : parents) XDestroyWindow(xdisplay(), w);
        if (xdisplay()) XSync(xdisplay(), False);
    }

    // A fresh instance in place of the one before, which is destroyed first.
    void remake() {
        instance.reset();
        plugin = instance.emplace(&korvelgui::FACTORY_WITH_EDITOR, host).plugin;
        ASSERT_NE(plugin, nullptr);
    }

    Plugin& pl() { return self(plugin); }
    korvelgui::X11Editor& editor() { return static_cast<korvelgui::X11Editor&>(*pl().editor); }
    korvelgui::Gui* gui() { return editor().gui.get(); }

    // A mapped top-level window standing for the host's window.
    Window hostWindow(unsigned w = 2900, unsigned h = 500) {
        Display* x = xdisplay();
        const Window win = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, h, 0, 0, 0);
        XMapWindow(x, win);
        XSync(x, False);
        parents.push_back(win);
        return win;
    }

    bool setParent(Window w) {
        clap_window_t cw{};
        cw.api = CLAP_WINDOW_API_X11;
        cw.x11 = w;
        return EXT_GUI.set_parent(plugin, &cw);
    }

    // Everything the editor sent is processed by the server before the test looks.
    void sync() {
        if (editor().display) XSync(editor().display, False);
        XSync(xdisplay(), False);
    }

    // The editor window's pixels as the server has them.
    XImage* grab() {
        sync();
        if (!gui() || !gui()->win) return nullptr;
        return XGetImage(xdisplay(), gui()->win, 0, 0, static_cast<unsigned>(gui()->winW),
                         static_cast<unsigned>(gui()->winH), AllPlanes, ZPixmap);
    }

    host::Host host;
    std::optional<host::Instance> instance;
    const clap_plugin_t* plugin = nullptr;
    std::vector<Window> parents;
};

}  // namespace guitest
