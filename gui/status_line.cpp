#include "gui/status_line.h"

#include "instance/ctext.h"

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

std::string statusCandidate(const StatusFigures& f) {
    // A silenced block is rare and heard as a dropout: the line keeps saying so until the
    // instance is made again, so a user who heard one can tell it from the music.
    char silenced[64] = "";
    if (f.silencedBlocks > 0)
        ctext::format(silenced, sizeof silenced, " \u00b7 %llu block%s silenced (processing failed)",
                      static_cast<unsigned long long>(f.silencedBlocks), f.silencedBlocks == 1 ? "" : "s");
    char buf[160];
    const int n = ctext::format(buf, sizeof buf, "CPU %.1f %% of one core \u00b7 %.0f Hz%s%s", f.cpuLoad * 100,
                                f.sampleRate, f.idle ? " \u00b7 idle (silent input)" : "", silenced);
    std::string line(n < 0 ? "" : buf);
    if (n >= static_cast<int>(sizeof buf)) dropPartialCharacter(line);
    return line;
}

std::string statusKeyOf(const std::string& line) {
    const size_t at = line.find(SEPARATOR);
    return at == std::string::npos ? std::string() : line.substr(at);
}

bool refreshStatus(StatusLine& status, const StatusFigures& figures) {
    std::string line = statusCandidate(figures);
    std::string key = statusKeyOf(line);
    ++status.ticks;
    if (status.ticks <= RESHOW_TICKS && key == status.key && !status.line.empty()) return false;
    status.ticks = 0;
    status.key = std::move(key);
    status.line = std::move(line);
    return true;
}

}  // namespace korvelgui
