// The editor's window from the host's create to its destroy (the X11 editor owns it): the
// X window, cairo surfaces, the decoded panel, what the pointer is doing, and the callbacks
// through which it reads and changes the instance's parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <X11/Xlib.h>
#include <cairo.h>

namespace korvelgui {

struct Gui {
    Display* dpy = nullptr;  // the instance's display; not owned
    Window win = 0;
    Window parent = 0;
    cairo_surface_t* surf = nullptr;
    cairo_surface_t* panel = nullptr;
    int32_t winW = 0, winH = 0;
    std::function<double(int)> getParam;
    std::function<void(int, double)> setParam;
    std::function<std::string()> statusText;
    std::function<void(int, bool)> gesture;
    double eyeShown = 0;
    // The knob being dragged (-1: none), and where the pointer, that knob and the four head
    // positions were when the drag began.
    int32_t dragKnob = -1;
    double dragStartY = 0;
    double dragStartPosition = 0;
    double dragStartHeads[4] = {0, 0, 0, 0};
    // The element under the pointer (a hit id of gui/hit_test.h), and whether the pointer is on
    // a control or dragging one.
    int32_t hover = -1;
    bool hoverHit = false;
    // X server time of the last left click on a knob, in ms. The server's clock is a 32-bit
    // count that wraps after 49.7 days, so only unsigned differences of it mean anything.
    uint32_t lastClickTime = 0;
    int32_t lastClickKnob = -2;
    cairo_surface_t* panelCache = nullptr;
    double panelCacheScale = 0;
    // What the last repaint showed, as repaintKey() writes it: a repaint only when it changes.
    std::string lastRepaintKey;

    Gui() = default;
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // A new unmapped child window of `parentWin` (0: the root window), w by h pixels, with
    // the parent's depth and visual and a cairo surface on that visual. False when the
    // server refused the window.
    bool makeWindow(Display* d, Window parentWin, int w, int h);
    // The window, its surface and the scaled panel go; the decoded panel stays.
    void dropWindow();
    // Map or unmap the window and tell XEmbed embedders which it is.
    void setMapped(bool mapped);
    // New window size; the cairo surface follows.
    void resize(int w, int h);
    // The panel picture, decoded once per editor object.
    void decodePanel();
    // Draw into a group and put it on the window with one SOURCE paint.
    void repaint();

    // Everything the editor shows, in window pixels.
    void drawTo(cairo_t* cr);
    // The two lines of the text strip that describe the set-up in words.
    std::string setupLine() const;
    std::string levelLine() const;
    // Delay of head h in ms, with the drum speed of the mains and varispeed settings.
    double headTimeMs(int h) const;

    // X events of the window and repaints when something visible changed.
    void pump();
    std::string repaintKey() const;

    // The knob being dragged, else the knob under the pointer, else -1.
    int readoutKnob() const;
    // What the status line shows: while a knob is dragged or under the pointer, its parameter's
    // name and value in the texts the host shows for it; otherwise the instance's status line.
    std::string statusShown() const;

    // Knob k set to a position (clamped to 0..1), quantised to the knob's steps; linked
    // heads move together and keep their spacing ratios.
    void setKnob(int k, double position);
    // Opens (begin) or closes the host gesture(s) that a drag of knob k belongs to.
    void gestureHeads(int k, bool begin);

private:
    double param(int i) const { return getParam ? getParam(i) : 0.0; }
    void set(int i, double v) {
        if (setParam) setParam(i, v);
    }
    // Event handlers of the pump: true when the event changed something.
    bool onPress(const XButtonEvent& e);
    bool onRelease(const XButtonEvent& e);
    bool onMotion(const XMotionEvent& e);
    bool onLeave();
    bool pressKnob(int k, const XButtonEvent& e);
    void setLinkedHeads(int k, double target);
    double mainsFactor() const;
    void drawPanel(cairo_t* cr, double s);
    void drawEye(cairo_t* cr);
    void drawButtons(cairo_t* cr);
    void drawSwitches(cairo_t* cr);
    void drawKnobs(cairo_t* cr);
    void drawStrip(cairo_t* cr);
};

}  // namespace korvelgui
