/*
 * Turns the host's window calls into work on a Gui that draws over the editor's own X connection.
 * create opens the connection, makes the Gui, picks a size and asks for a timer; setParent then
 * makes the window inside the host's, and each timer tick feeds the Gui fresh figures and pumps
 * it. destroy drops the Gui but keeps the connection, which the destructor closes. Calls that
 * reach X take an error guard before the mutex, so the mutex is free again when the outermost
 * guard does its closing sync.
 */
#include "gui/x11_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/layout.h"
#include "gui/window_size.h"
#include "gui/x_errors.h"
#include "plugin/entry.h"
#include "plugin/events.h"
#include "instance/meters.h"

namespace korvelgui {

namespace {

// X and cairo take sizes up to 32767 pixels; the host gets a refusal instead of a blank or
// broken window.
constexpr uint32_t MAX_SIDE = 32767;
// About 30 ticks a second (1000 / 33).
constexpr uint32_t TIMER_MS = 33;

int roundedPixels(double v) { return static_cast<int>(std::lround(v)); }

// The callbacks hold references to the plug-in and the editor, so the Gui must not outlive either;
// the editor owning it ensures that.
void bindCallbacks(Gui& gui, X11Editor& editor) {
    Plugin& pl = editor.pl;
    gui.getParam = [&pl](int i) { return pl.params[static_cast<size_t>(i)].load(); };
    gui.setParam = [&pl](int i, double v) { setParam(pl, i, v); };
    gui.gesture = [&pl](int i, bool begin) { gesture(pl, i, begin); };
    gui.statusText = [&editor] { return editor.status.line; };
}

const clap_plugin_t* createWithEditor(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) {
    return createPlugin(host, pluginId, makeX11Editor);
}

}  // namespace

std::unique_ptr<Editor> makeX11Editor(Plugin& pl) { return std::make_unique<X11Editor>(pl); }

const clap_plugin_factory_t FACTORY_WITH_EDITOR = {fac_count, fac_desc, createWithEditor};

void X11Editor::unregisterTimer() {
    // UINT32_MAX stands for no timer, which makes the destructor's call after destroy do nothing.
    if (timerId == UINT32_MAX) return;
    if (const auto* ts = hostExt<clap_host_timer_support_t>(pl, CLAP_EXT_TIMER_SUPPORT); ts && ts->unregister_timer)
        ts->unregister_timer(pl.host, timerId);
    timerId = UINT32_MAX;
}

bool X11Editor::isApiSupported(const char* api, bool isFloating) const {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool X11Editor::preferredApi(const char** api, bool* isFloating) const {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (isFloating) *isFloating = false;
    return true;
}

bool X11Editor::create(const char* api, bool isFloating) {
    if (!isApiSupported(api, isFloating)) return false;
    try {
        xerrors::Guard guard;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (!display) {
                xerrors::Guard nested;
                display = xerrors::openDisplay();
                if (!display) return false;
            }
            if (!gui) {
                // Bound before it becomes the member: if binding throws, gui stays null and the
                // next create starts afresh.
                auto g = std::make_unique<Gui>();
                bindCallbacks(*g, *this);
                gui = std::move(g);
            }
            // A 1640-pixel editor would run off a laptop's screen, and hosts open it at the
            // size it asks for.
            if (!sizedByHost)
                width = openingWidth(DisplayWidth(display, DefaultScreen(display)),
                                     DisplayHeight(display, DefaultScreen(display)));
            // Recomputed even after setSize: a reopened editor keeps the host's width, but its
            // height returns to the panel's aspect.
            height = WINDOW_RATIO_H * width / PANEL_W;
        }
        // The mutex is already released while the host is called. A host without timer support, or
        // one that refuses, still gets its editor.
        if (timerId == UINT32_MAX) {
            if (const auto* ts = hostExt<clap_host_timer_support_t>(pl, CLAP_EXT_TIMER_SUPPORT);
                ts && ts->register_timer) {
                clap_id id = UINT32_MAX;
                // A refusal leaves no timer to unregister later.
                timerId = ts->register_timer(pl.host, TIMER_MS, &id) ? id : UINT32_MAX;
            }
        }
        return true;
    } catch (...) {
        // A display or Gui made before the failure is kept, and the next create picks it up.
        return false;
    }
}

void X11Editor::destroy() {
    xerrors::Guard guard;
    endEditorGesture(pl);
    // Stopped before the mutex is taken; a tick that still arrives after the reset finds no Gui
    // and returns.
    unregisterTimer();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    gui.reset();
    // The display stays open and registered for the next create.
    if (display) XSync(display, False);
}

// Refused because sizes here are plain pixels, with no scale applied anywhere.
bool X11Editor::setScale(double) { return false; }

bool X11Editor::size(uint32_t* w, uint32_t* h) const {
    if (w) *w = static_cast<uint32_t>(std::lround(width));
    if (h) *h = static_cast<uint32_t>(std::lround(height));
    return true;
}

bool X11Editor::canResize() const { return true; }

bool X11Editor::resizeHints(clap_gui_resize_hints_t* hints) const {
    if (!hints) return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    // This ratio is written out, while create and adjustSize work from the layout constants; a
    // change to the panel's shape touches both.
    hints->aspect_ratio_width = 2850;
    hints->aspect_ratio_height = 458;
    return true;
}

// Answers with the nearest allowed width instead of refusing: 3000 by 100 comes back 2600 wide and
// 300 by 900 comes back 700 wide, each with the height that width gives. The editor itself changes
// only in setSize.
bool X11Editor::adjustSize(uint32_t* w, uint32_t* h) const {
    if (!w || !h) return false;
    // Widths 700 to 2600; the height follows the panel's aspect, whatever the host proposed.
    const uint32_t adjusted = *w >= WINDOW_MAX_W ? WINDOW_MAX_W : *w <= WINDOW_MIN_W ? WINDOW_MIN_W : *w;
    *w = adjusted;
    *h = static_cast<uint32_t>(std::lround(adjusted * WINDOW_RATIO_H / PANEL_W));
    return true;
}

bool X11Editor::setSize(uint32_t w, uint32_t h) {
    // Only the pixel limits are checked here; a size outside adjustSize's widths or off the aspect
    // is taken as given.
    if (w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE) return false;
    try {
        xerrors::Guard guard;
        std::lock_guard<std::recursive_mutex> lock(mutex);
        width = w;
        height = h;
        sizedByHost = true;
        // Before setParent there is no window, so the size is just stored and setParent builds the
        // window with it.
        if (gui && gui->win) {
            gui->winW = static_cast<int32_t>(w);
            gui->winH = static_cast<int32_t>(h);
            if (gui->surf) {
                gui->resize(gui->winW, gui->winH);
                gui->repaint();
            }
        }
    } catch (...) {
    }
    // True even when the redraw threw, since the new size was stored before drawing began.
    return true;
}

bool X11Editor::setParent(const clap_window_t* window) {
    xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!gui) return false;
    // The old window goes first, so a second call moves the editor to a new parent, and a null
    // parent leaves it without a window.
    gui->dropWindow();
    if (!display || !window) return false;
    // Rounded as in size, so the window matches what the host was told.
    const int w = roundedPixels(width), h = roundedPixels(height);
    gui->winW = w;
    gui->winH = h;
    if (!gui->makeWindow(display, static_cast<Window>(window->x11), w, h)) return false;
    if (!gui->panel) gui->decodePanel();
    return true;
}

bool X11Editor::setTransient(const clap_window_t*) { return false; }

void X11Editor::suggestTitle(const char*) {}

bool X11Editor::show() {
    xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!gui) return false;
    if (gui->win) {
        if (!gui->surf) return true;
        gui->setMapped(true);
    }
    try {
        gui->repaint();
    } catch (...) {
    }
    return true;
}

bool X11Editor::hide() {
    xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!gui) return false;
    gui->setMapped(false);
    return true;
}

void X11Editor::onTimer(clap_id) {
    xerrors::Guard guard;
    // A tick never waits: if another thread is inside a host call, this one is skipped.
    std::unique_lock<std::recursive_mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || !gui) return;
    try {
        // Status and eye are set before pump, so what it reads belongs to this tick.
        refreshStatus(status, {displayedLoad(pl), pl.sampleRate, pl.idle.load(), pl.silencedBlocks.load()});
        gui->eyeShown = displayedEye(pl);
        gui->pump();
    } catch (...) {
        // A dropped tick; the next one tries again.
    }
}

X11Editor::~X11Editor() {
    unregisterTimer();
    xerrors::Guard guard;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The Gui goes before the connection its window lives on.
    gui.reset();
    if (display) {
        xerrors::Guard nested;
        xerrors::closeDisplay(display);
        display = nullptr;
    }
}

}  // namespace korvelgui
