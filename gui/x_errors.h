// X error guard: the editor's X errors never reach the host's handler (whose default ends
// the process), while errors on the host's own connections still do.
#pragma once

#include <mutex>
#include <set>

#include <X11/Xlib.h>

namespace korvelgui::xerrors {

// The X connections that plug-in instances opened, process-wide: errors on these are the
// editor's own and are swallowed.
struct DisplayRegistry {
    std::mutex mutex;
    std::set<Display*> displays;
};

DisplayRegistry& displayRegistry();

void registerDisplay(Display* d);
void deregisterDisplay(Display* d);

// An editor's own X connection, registered; null when there is no display. Call under a Guard.
Display* openDisplay();
// Closes a connection openDisplay gave, after its last requests' errors have arrived while it
// was still registered. Call under a Guard.
void closeDisplay(Display* d);

using Handler = int (*)(Display*, XErrorEvent*);

// Per thread: the handler that was installed before the outermost guard, and how many
// guards are open.
Handler& savedHandler();
int& guardDepth();

// Swallows errors of registered displays, passes the others on to the saved handler.
int onError(Display* d, XErrorEvent* e);

// Held around every editor call into Xlib; only the outermost guard on a thread acts.
struct Guard {
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

}  // namespace korvelgui::xerrors
