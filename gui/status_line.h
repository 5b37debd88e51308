// The status line at the top right of the editor's text strip: processor load, sample rate,
// idle state and blocks lost to a failure, refreshed on the editor's timer.
#pragma once

#include <cstdint>
#include <string>

namespace korvelgui {

struct StatusLine {
    std::string line;
    // The line without its load figure, which decides whether it must show at once.
    std::string key;
    // Ticks since the line was last rewritten.
    int32_t ticks = 0;
};

// What the line reports, as the audio side published it.
struct StatusFigures {
    double cpuLoad = 0;  // fraction of one core
    double sampleRate = 0;
    bool idle = false;
    uint64_t silencedBlocks = 0;  // blocks written as silence because processing failed
};

// The line as it would read now, at most 159 bytes, never ending inside a character.
std::string statusCandidate(const StatusFigures& figures);

// The line from its first " · " on (empty when it has none): everything but the load.
std::string statusKeyOf(const std::string& line);

// One timer tick of the refresh rule. The load figure is rewritten at most every 15th
// tick so it stays readable; everything else shows at once. True when the line was rewritten.
bool refreshStatus(StatusLine& status, const StatusFigures& figures);

}  // namespace korvelgui
