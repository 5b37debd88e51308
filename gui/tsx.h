// X error guard: the editor's X errors never reach the host's handler (whose default ends
// the process), while errors on the host's own connections still do.
#pragma once

#include <mutex>
#include <set>

#include <X11/Xlib.h>

namespace tsx {

// The displays that plug-in instances opened, process-wide.
struct Reg {
    std::mutex mutex;
    std::set<Display*> displays;
};

Reg& reg();

void registerDisplay(Display* d);
void deregisterDisplay(Display* d);

using Handler = int (*)(Display*, XErrorEvent*);

// Per thread: the handler installed before the outermost guard, and the guard depth.
Handler& prevH();
int& depth();

// Swallows errors of registered displays, passes the others on to the saved handler.
int onError(Display* d, XErrorEvent* e);

// Held around every editor call into Xlib; only the outermost guard on a thread acts.
struct Guard {
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

}  // namespace tsx
