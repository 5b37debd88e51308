// Shows the editor of the built plug-in at its default size with the default parameters,
// as a host embeds it, and writes the window's pixels as a PNG:
//   korvel-screenshot out.png [plugin.clap]
// Needs an X server (tools/screenshot/with_xvfb.sh starts a private one).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tools/host/host.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "korvel-screenshot: %s\n", what);
    return 1;
}

// Channel value 0..255 of a pixel under one of the visual's masks.
unsigned char channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<unsigned char>(mask ? ((pixel >> shift) & mask) * 255 / mask : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: korvel-screenshot out.png [plugin.clap]");
    const char* clapPath = argc > 2 ? argv[2] : KORVEL_CLAP_PATH;
    host::Library lib;
    if (const std::string err = lib.open(clapPath); !err.empty()) return fail(err.c_str());
    host::Host h;
    host::Instance inst(lib, h);
    if (!inst.ok()) return fail("the plug-in did not instantiate");
    const auto* gui = inst.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const auto* timer = inst.ext<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    if (!gui) return fail("the plug-in offers no editor");

    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("no X server (set DISPLAY or run under tools/screenshot/with_xvfb.sh)");
    if (!gui->create(inst.plugin, CLAP_WINDOW_API_X11, false)) return fail("the editor was not created");
    uint32_t w = 0, hgt = 0;
    gui->get_size(inst.plugin, &w, &hgt);

    // The host's window the editor embeds into.
    const Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, hgt, 0, 0, 0);
    XSelectInput(d, top, StructureNotifyMask);
    XMapWindow(d, top);
    for (XEvent ev;;) {
        XNextEvent(d, &ev);
        if (ev.type == MapNotify) break;
    }
    clap_window_t win{};
    win.api = CLAP_WINDOW_API_X11;
    win.x11 = top;
    if (!gui->set_parent(inst.plugin, &win)) return fail("set_parent failed");
    gui->show(inst.plugin);
    // The editor's requests travel on its own connection: give the server time to draw
    // them, with a few timer ticks as a host would run them.
    for (int i = 0; i < 10; ++i) {
        if (timer) timer->on_timer(inst.plugin, 0);
        usleep(50000);
    }
    XSync(d, False);

    XImage* img = XGetImage(d, top, 0, 0, w, hgt, AllPlanes, ZPixmap);
    if (!img) return fail("cannot read the window back");
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * hgt * 3);
    for (uint32_t y = 0; y < hgt; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = channel(p, img->red_mask);
            o[1] = channel(p, img->green_mask);
            o[2] = channel(p, img->blue_mask);
        }
    XDestroyImage(img);
    gui->destroy(inst.plugin);
    XDestroyWindow(d, top);
    XCloseDisplay(d);
    if (!stbi_write_png(argv[1], static_cast<int>(w), static_cast<int>(hgt), 3, rgb.data(), static_cast<int>(w) * 3))
        return fail("cannot write the picture");
    std::printf("wrote %s (%ux%u)\n", argv[1], w, hgt);
    return 0;
}
