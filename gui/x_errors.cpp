/*
 * Installs one X error handler while guards are open and sorts errors by connection: those of
 * registered displays vanish, others go to the handler found by the outermost guard. openDisplay
 * and closeDisplay keep the registry that both onError and the guard's closing sync consult.
 */
#include "gui/x_errors.h"

#include <vector>

namespace korvelgui::xerrors {

DisplayRegistry& displayRegistry() {
    static DisplayRegistry r;
    return r;
}

void registerDisplay(Display* d) {
    DisplayRegistry& r = displayRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.displays.insert(d);
}

void deregisterDisplay(Display* d) {
    DisplayRegistry& r = displayRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.displays.erase(d);
}

Display* openDisplay() {
    Display* d = XOpenDisplay(nullptr);
    if (d) registerDisplay(d);
    return d;
}

void closeDisplay(Display* d) {
    XSync(d, False);
    // Removed before closing, so the enclosing guard's final sync does not touch a closed
    // connection.
    deregisterDisplay(d);
    XCloseDisplay(d);
}

Handler& savedHandler() {
    thread_local Handler h = nullptr;
    return h;
}

int& guardDepth() {
    thread_local int n = 0;
    return n;
}

int onError(Display* d, XErrorEvent* e) {
    {
        DisplayRegistry& r = displayRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.displays.count(d)) return 0;
    }
    const Handler prev = savedHandler();
    // Forwarding to onError itself would recurse without end.
    if (prev && prev != onError) return prev(d, e);
    return 0;
}

Guard::Guard() {
    if (guardDepth()++ != 0) return;
    const Handler old = XSetErrorHandler(onError);
    // onError is never saved as its own predecessor.
    savedHandler() = old == onError ? nullptr : old;
}

Guard::~Guard() {
    if (--guardDepth() != 0) return;
    std::vector<Display*> open;
    {
        DisplayRegistry& r = displayRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        open.assign(r.displays.begin(), r.displays.end());
    }
    // Errors of the requests made under the guard arrive now, while onError still decides.
    // Without the registry lock: onError takes it from inside XSync.
    for (Display* d : open) XSync(d, False);
    // A null saved handler puts Xlib's default back.
    const Handler current = XSetErrorHandler(savedHandler());
    // Someone installed a handler during the guard: it stays.
    if (current != onError) XSetErrorHandler(current);
    savedHandler() = nullptr;
}

}  // namespace korvelgui::xerrors
