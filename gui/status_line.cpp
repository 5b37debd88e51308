#include "gui/status_line.h"

#include <cstdio>

namespace korvelgui {

namespace {

constexpr const char* SEPARATOR = " \u00b7 ";
constexpr int RESHOW_TICKS = 14;

// A cut in the middle of a UTF-8 sequence would make cairo refuse the whole text.
void dropPartialCharacter(std::string& s) {
    size_t lead = s.size();
    while (lead > 0 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return;
    const unsigned char c = static_cast<unsigned char>(s[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (s.size() - (lead - 1) < need) s.resize(lead - 1);
}

}  // namespace

std::string statusCandidate(double cpuLoad, double sampleRate, bool idle) {
    char buf[160];
    const int n = std::snprintf(buf, sizeof buf, "CPU %.1f %% of one core \u00b7 %.0f Hz%s", cpuLoad * 100, sampleRate,
                                idle ? " \u00b7 idle (silent input)" : "");
    std::string line(n < 0 ? "" : buf);
    if (n >= static_cast<int>(sizeof buf)) dropPartialCharacter(line);
    return line;
}

std::string statusKeyOf(const std::string& line) {
    const size_t at = line.find(SEPARATOR);
    return at == std::string::npos ? std::string() : line.substr(at);
}

bool refreshStatus(Plugin& pl) {
    std::string line = statusCandidate(pl.cpuLoad.load(), pl.sampleRate, pl.idle.load());
    std::string key = statusKeyOf(line);
    ++pl.statusTicks;
    if (pl.statusTicks <= RESHOW_TICKS && key == pl.statusKey && !pl.statusLine.empty()) return false;
    pl.statusTicks = 0;
    pl.statusKey = std::move(key);
    pl.statusLine = std::move(line);
    return true;
}

}  // namespace korvelgui
