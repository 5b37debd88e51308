#include "gui/tsx.h"

#include <vector>

namespace tsx {

Reg& reg() {
    static Reg r;
    return r;
}

void registerDisplay(Display* d) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.displays.insert(d);
}

void deregisterDisplay(Display* d) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.displays.erase(d);
}

Handler& prevH() {
    thread_local Handler h = nullptr;
    return h;
}

int& depth() {
    thread_local int n = 0;
    return n;
}

int onError(Display* d, XErrorEvent* e) {
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.displays.count(d)) return 0;
    }
    const Handler prev = prevH();
    if (prev && prev != onError) return prev(d, e);
    return 0;
}

Guard::Guard() {
    if (depth()++ != 0) return;
    const Handler old = XSetErrorHandler(onError);
    prevH() = old == onError ? nullptr : old;
}

Guard::~Guard() {
    if (--depth() != 0) return;
    std::vector<Display*> open;
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        open.assign(r.displays.begin(), r.displays.end());
    }
    // Errors of the requests made under the guard arrive now, while onError still decides.
    // Without the registry lock: onError takes it from inside XSync.
    for (Display* d : open) XSync(d, False);
    const Handler current = XSetErrorHandler(prevH());
    // Someone installed a handler during the guard: it stays.
    if (current != onError) XSetErrorHandler(current);
    prevH() = nullptr;
}

}  // namespace tsx
