// The editor's X window and the cairo surfaces that belong to it.
#include <X11/Xatom.h>
#include <cairo-xlib.h>

#include <algorithm>

#include "gui/gui.h"

namespace korvelgui {

namespace {

// XEmbed: version 0, flag XEMBED_MAPPED while shown; embedders that follow XEmbed map the
// client by this flag, the others ignore the property.
void writeXembedInfo(Display* d, Window w, bool mapped) {
    const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    const long data[2] = {0, mapped ? 1L : 0L};
    XChangeProperty(d, w, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), 2);
}

}  // namespace

Gui::~Gui() {
    dropWindow();
    if (panel) cairo_surface_destroy(panel);
    panel = nullptr;
}

bool Gui::makeWindow(Display* d, Window parentWin, int w, int h) {
    dpy = d;
    parent = parentWin;
    w = std::max(w, 1);
    h = std::max(h, 1);
    const Window p = parentWin ? parentWin : RootWindow(d, DefaultScreen(d));
    XSetWindowAttributes attr{};
    attr.background_pixmap = None;
    attr.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | StructureNotifyMask;
    win = XCreateWindow(d, p, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixmap | CWEventMask, &attr);
    // The window copies the parent's visual, which need not be the screen's default (a
    // 32-bit or GL parent): cairo must draw with the one the window really has. A parent
    // that does not exist shows here as a window that cannot be queried.
    XWindowAttributes real{};
    if (!win || !XGetWindowAttributes(d, win, &real)) {
        if (win) XDestroyWindow(d, win);
        win = 0;
        return false;
    }
    writeXembedInfo(d, win, false);
    surf = cairo_xlib_surface_create(d, win, real.visual, w, h);
    return true;
}

void Gui::dropWindow() {
    if (surf) cairo_surface_destroy(surf);
    surf = nullptr;
    if (panelCache) cairo_surface_destroy(panelCache);
    panelCache = nullptr;
    panelCacheScale = 0;
    if (win && dpy) XDestroyWindow(dpy, win);
    win = 0;
}

void Gui::setMapped(bool mapped) {
    if (!win || !dpy) return;
    writeXembedInfo(dpy, win, mapped);
    if (mapped)
        XMapWindow(dpy, win);
    else
        XUnmapWindow(dpy, win);
    XFlush(dpy);
}

void Gui::resize(int w, int h) {
    if (!win || !dpy) return;
    XResizeWindow(dpy, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (surf) cairo_xlib_surface_set_size(surf, w, h);
}

void Gui::repaint() {
    if (!surf) return;
    cairo_t* cr = cairo_create(surf);
    cairo_push_group(cr);
    try {
        drawTo(cr);
    } catch (...) {
        // Formatting ran out of memory: keep what the window shows.
        cairo_pattern_destroy(cairo_pop_group(cr));
        cairo_destroy(cr);
        throw;
    }
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    if (dpy) XFlush(dpy);
}

}  // namespace korvelgui
