// The size the editor's window opens at, whichever plug-in format embeds it.
#pragma once

#include <cstdint>

namespace korvelgui {

// The width the editor opens at on a screen of the given size: the default width where the
// screen has room for it and a margin for the host's window around it, else the largest
// allowed width that fits (the smallest when none does).
uint32_t openingWidth(int screenWidth, int screenHeight);

}  // namespace korvelgui
