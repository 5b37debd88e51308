#include "gui/window_size.h"

#include <algorithm>
#include <cmath>

#include "gui/layout.h"

namespace korvelgui {

namespace {

// Room for the host's window frame and whatever the host shows beside its plug-in windows.
constexpr int SCREEN_MARGIN_W = 64, SCREEN_MARGIN_H = 96;

}  // namespace

uint32_t openingWidth(int screenWidth, int screenHeight) {
    // The widest window the screen takes, by its width and by its height through the aspect.
    const double room = std::min<double>(screenWidth - SCREEN_MARGIN_W,
                                         std::floor((screenHeight - SCREEN_MARGIN_H) * PANEL_W / WINDOW_RATIO_H));
    if (room >= WINDOW_DEFAULT_W) return WINDOW_DEFAULT_W;
    return room <= WINDOW_MIN_W ? WINDOW_MIN_W : static_cast<uint32_t>(room);
}

}  // namespace korvelgui
