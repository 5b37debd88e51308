// The status line at the top right of the editor's text strip: processor load, sample rate
// and idle state, refreshed on the editor's timer.
#pragma once

#include <string>

#include "plugin/plugin.h"

namespace korvelgui {

// The line as it would read now, at most 159 bytes, never ending inside a character.
std::string statusCandidate(double cpuLoad, double sampleRate, bool idle);

// The line from its first " · " on (empty when it has none): everything but the load.
std::string statusKeyOf(const std::string& line);

// One timer tick of the refresh rule. The load figure is rewritten at most every 15th
// tick so it stays readable; a new rate or idle state shows at once. True when the line
// was rewritten.
bool refreshStatus(Plugin& pl);

}  // namespace korvelgui
