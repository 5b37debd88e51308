/*
 * Carries the host's window calls and timer ticks to one Gui object per plug-in instance. g_create
 * opens the X display, builds the Gui and asks for a timer; g_set_parent then makes the window,
 * g_show maps it, and on_timer handles its events and repaints. g_destroy deletes the Gui but
 * keeps the display for a later g_create, while editorTeardown closes that too. The Gui and the
 * display pointer are created, used and freed under guiMutex. Host timer calls are made outside
 * that lock.
 */
#include "gui/editor_ext.h"

#include <cmath>
#include <cstring>

#include "gui/gui.h"
#include "gui/layout.h"
#include "gui/status_line.h"
#include "gui/x_errors.h"
#include "plugin/events.h"

using korvelgui::Gui;

namespace {

// X and cairo take sizes up to 32767 pixels; the host gets a refusal instead of a blank or
// broken window.
constexpr uint32_t MAX_SIDE = 32767;
// Asks for about 30 ticks a second. Window events are handled on these ticks, so a longer period
// makes the editor respond later.
constexpr uint32_t TIMER_MS = 33;

// Rounds to nearest, as g_get_size does, so the window is made at the size the host was told.
int roundedPixels(double v) { return static_cast<int>(std::lround(v)); }

// The callbacks hold a reference to the Plugin, so the Gui must be deleted before it.
void bindCallbacks(Gui& gui, Plugin& pl) {
    gui.getParam = [&pl](int i) { return pl.params[static_cast<size_t>(i)].load(); };
    gui.setParam = [&pl](int i, double v) { setParam(pl, i, v); };
    gui.gesture = [&pl](int i, bool begin) { gesture(pl, i, begin); };
    gui.statusText = [&pl] { return pl.statusLine; };
}

// UINT32_MAX means no timer. The id is cleared even if the host lacks the extension, so a second
// call, as from editorTeardown after g_destroy, does nothing.
void unregisterTimer(Plugin& pl) {
    if (pl.timerId == UINT32_MAX) return;
    if (const auto* ts = hostExt<clap_host_timer_support_t>(pl, CLAP_EXT_TIMER_SUPPORT); ts && ts->unregister_timer)
        ts->unregister_timer(pl.host, pl.timerId);
    pl.timerId = UINT32_MAX;
}

}  // namespace

bool g_supported(const clap_plugin_t*, const char* api, bool isFloating) {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool g_preferred(const clap_plugin_t*, const char** api, bool* isFloating) {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (isFloating) *isFloating = false;
    return true;
}

// Each part is made only if absent, so a repeated call reuses the display, Gui and timer. The
// catch keeps C++ exceptions out of the host's C call. A host without timers still gets true.
bool g_create(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    if (!g_supported(plugin, api, isFloating)) return false;
    Plugin& pl = self(plugin);
    try {
        korvelgui::xerrors::Guard guard;
        {
            std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
            if (!pl.display) {
                korvelgui::xerrors::Guard nested;
                Display* d = XOpenDisplay(nullptr);
                if (!d) return false;
                korvelgui::xerrors::registerDisplay(d);
                pl.display = d;
            }
            if (!pl.gui) {
                // Owned by the unique_ptr while the callbacks are bound, since that can throw;
                // afterwards pl owns the raw pointer.
                auto gui = std::make_unique<Gui>();
                bindCallbacks(*gui, pl);
                pl.gui = gui.release();
            }
            // Only the width carries over from earlier; the height is derived again from the
            // panel's aspect.
            pl.guiH = korvelgui::WINDOW_RATIO_H * pl.guiW / korvelgui::PANEL_W;
        }
        if (pl.timerId == UINT32_MAX) {
            if (const auto* ts = hostExt<clap_host_timer_support_t>(pl, CLAP_EXT_TIMER_SUPPORT);
                ts && ts->register_timer) {
                clap_id id = UINT32_MAX;
                // A refusal leaves no timer to unregister later.
                pl.timerId = ts->register_timer(pl.host, TIMER_MS, &id) ? id : UINT32_MAX;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Ends an open gesture, stops the timer, then deletes the Gui. Once the window is gone no button
// release can arrive, so without the queued EV_END a drag cut short would stay open at the host.
void g_destroy(const clap_plugin_t* plugin) {
    Plugin& pl = self(plugin);
    korvelgui::xerrors::Guard guard;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(pl.evMutex);
        if (pl.gestureParam >= 0 && pl.gestureParam < static_cast<int32_t>(PARAM_COUNT)) {
            try {
                pl.events.push_back({pl.gestureParam, 0, Plugin::EV_END});
            } catch (...) {
            }
            pl.gestureParam = -1;
            ended = true;
        }
    }
    // Called once evMutex is released, so the flush request never runs under it.
    if (ended) requestFlush(pl);
    unregisterTimer(pl);
    std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
    delete pl.gui;
    pl.gui = nullptr;
    // The display stays open and registered for the next create.
    if (pl.display) XSync(pl.display, False);
}

// False tells the host its scale is ignored; drawing scales with the window width alone.
bool g_set_scale(const clap_plugin_t*, double) { return false; }

bool g_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    const Plugin& pl = self(plugin);
    if (width) *width = static_cast<uint32_t>(std::lround(pl.guiW));
    if (height) *height = static_cast<uint32_t>(std::lround(pl.guiH));
    return true;
}

bool g_can_resize(const clap_plugin_t*) { return true; }

// The ratio is 2850 to 458, so a width of 1425 goes with a height of 229.
bool g_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
    if (!hints) return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = 2850;
    hints->aspect_ratio_height = 458;
    return true;
}

// Pure arithmetic on the proposal; nothing is stored until g_set_size. A width of 5000 becomes
// 2600 and 300 becomes 700. The incoming height is never read, but its pointer must be valid for
// the result.
bool g_adjust_size(const clap_plugin_t*, uint32_t* width, uint32_t* height) {
    if (!width || !height) return false;
    // Widths 700 to 2600; the height follows the panel's aspect, whatever the host proposed.
    const uint32_t w = *width >= 2600 ? 2600 : *width <= 700 ? 700 : *width;
    *width = w;
    *height = static_cast<uint32_t>(std::lround(w * korvelgui::WINDOW_RATIO_H / korvelgui::PANEL_W));
    return true;
}

// Takes sizes outside the 700 to 2600 of g_adjust_size too. Before a window exists the size is
// only stored, and g_set_parent uses it later.
bool g_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) return false;
    Plugin& pl = self(plugin);
    try {
        korvelgui::xerrors::Guard guard;
        std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
        pl.guiW = width;
        pl.guiH = height;
        if (pl.gui && pl.gui->win) {
            Gui& gui = *pl.gui;
            gui.winW = static_cast<int32_t>(width);
            gui.winH = static_cast<int32_t>(height);
            if (gui.surf) {
                gui.resize(gui.winW, gui.winH);
                gui.repaint();
            }
        }
    } catch (...) {
    }
    return true;
}

// The old window goes first, so a second call moves the editor to a new parent, and a null window
// leaves it with none. The new window stays unmapped until g_show.
bool g_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    Plugin& pl = self(plugin);
    korvelgui::xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
    if (!pl.gui) return false;
    Gui& gui = *pl.gui;
    gui.dropWindow();
    if (!pl.display || !window) return false;
    const int w = roundedPixels(pl.guiW), h = roundedPixels(pl.guiH);
    gui.winW = w;
    gui.winH = h;
    if (!gui.makeWindow(pl.display, static_cast<Window>(window->x11), w, h)) return false;
    // The decoded picture outlives dropWindow, so later calls skip this step.
    if (!gui.panel) gui.decodePanel();
    return true;
}

bool g_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }

void g_suggest_title(const clap_plugin_t*, const char*) {}

// Maps before repainting, because X discards what is drawn on an unmapped window.
bool g_show(const clap_plugin_t* plugin) {
    Plugin& pl = self(plugin);
    korvelgui::xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
    if (!pl.gui) return false;
    Gui& gui = *pl.gui;
    if (gui.win) {
        if (!gui.surf) return true;
        gui.setMapped(true);
    }
    try {
        gui.repaint();
    } catch (...) {
    }
    return true;
}

// Only unmaps: the Gui, its window and the timer remain, so g_show can bring it back.
bool g_hide(const clap_plugin_t* plugin) {
    Plugin& pl = self(plugin);
    korvelgui::xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
    if (!pl.gui) return false;
    pl.gui->setMapped(false);
    return true;
}

// Only tries the lock, so a tick never waits for another thread that is using the editor; it is
// skipped instead. Status and eye level are updated before pump(), which decides from them whether
// to repaint.
void on_timer(const clap_plugin_t* plugin, clap_id) {
    Plugin& pl = self(plugin);
    korvelgui::xerrors::Guard guard;
    std::unique_lock<std::recursive_mutex> lock(pl.guiMutex, std::try_to_lock);
    if (!lock.owns_lock() || !pl.gui) return;
    try {
        korvelgui::refreshStatus(pl);
        // An engine at rest or gone shows a closed eye, whatever level was last published.
        pl.gui->eyeShown = pl.active.load() && !pl.idle.load() ? pl.eyeLevel.load() : 0.0;
        pl.gui->pump();
    } catch (...) {
        // A dropped tick; the next one tries again.
    }
}

// Also works after g_destroy, when timer and Gui are already gone. The Gui must go before the
// display closes, since it uses that connection without owning it.
void editorTeardown(Plugin& pl) {
    unregisterTimer(pl);
    korvelgui::xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(pl.guiMutex);
    delete pl.gui;
    pl.gui = nullptr;
    if (pl.display) {
        korvelgui::xerrors::Guard nested;
        // Errors of the last requests arrive while the display is still registered.
        XSync(pl.display, False);
        korvelgui::xerrors::deregisterDisplay(pl.display);
        XCloseDisplay(pl.display);
        pl.display = nullptr;
    }
}

// Filled by position, so the order must follow clap_plugin_gui_t. Swapping two entries of equal
// signature, such as g_show and g_hide, would still compile.
const clap_plugin_gui_t EXT_GUI = {
    g_supported,  g_preferred,     g_create,        g_destroy,     g_set_scale,
    g_get_size,   g_can_resize,    g_resize_hints,  g_adjust_size, g_set_size,
    g_set_parent, g_set_transient, g_suggest_title, g_show,        g_hide,
};

const clap_plugin_timer_support_t EXT_TIMER = {on_timer};
