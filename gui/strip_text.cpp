// The two lines of the text strip: the echo set-up and the record level with the drum speed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/drum.h"
#include "gui/gui.h"
#include "instance/ctext.h"
#include "instance/params.h"

namespace korvelgui {

namespace {

// The limit counts bytes, not characters.
std::string cut(std::string s, size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}

// The buffer has one byte more than max for the terminator. A length above max means the text was
// cut, so the size is held to max; a negative result gives an empty string.
std::string format(size_t max, const char* fmt, auto... args) {
    std::string out(max + 1, '\0');
    const int n = ctext::format(out.data(), out.size(), fmt, args...);
    out.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), max));
    return out;
}

}  // namespace

// Varispeed is fixed at 1 here because levelLine multiplies by its own clamped varispeed.
double Gui::mainsFactor() const { return korvel::speedFactor(mainsHz(param(P_MAINS)), 1); }

// Divides the set position by the drum's speed factor: 300 ms at a factor of 2 gives 150 ms.
double Gui::headTimeMs(int h) const {
    // Positions are ms at 50 Hz and varispeed 1; a faster drum brings each head sooner.
    return param(P_HEAD1 + h) / korvel::speedFactor(mainsHz(param(P_MAINS)), param(P_VARISPEED));
}

std::string Gui::setupLine() const {
    double t[4];
    for (int h = 0; h < 4; ++h) t[h] = headTimeMs(h);
    std::string play, feedback;
    for (int h = 0; h < 4; ++h) {
        // The separator goes in only once the list has an entry: heads at 100 and 300 ms read "100
        // + 300".
        if (param(P_PLAY1 + h) > 0.5) play += (play.empty() ? "" : " + ") + format(63, "%.0f", t[h]);
        if (param(P_FEEDBACK1 + h) > 0.5) feedback += (feedback.empty() ? "" : "+") + format(63, "%d", h + 1);
    }
    play = cut(play, 63);
    feedback = cut(feedback, 63);
    const int m = roundedMode(param(P_MODE));
    // This mode lists all four times whatever the playback buttons say, so play goes unused.
    if (m >= 2)
        return format(299, "SWELL  all four heads to the output (%.0f + %.0f + %.0f + %.0f ms), feedback heads %s",
                      t[0], t[1], t[2], t[3], feedback.empty() ? "none (no repeats)" : feedback.c_str());
    const char* playText = play.empty() ? "none (no echo)" : play.c_str();
    // Dropped with an empty list, so that "ms" never follows "none (no echo)".
    const char* unit = play.empty() ? "" : " ms";
    if (m == 1)
        return format(299, "%s  playback %s%s, feedback %s", "REPEAT", playText, unit,
                      feedback.empty() ? "none (single echoes)" : feedback.c_str());
    // The feedback buttons have no say in this mode's text.
    return format(299, "%s  playback %s%s, feedback %s", "ECHO", playText, unit, "off (single echoes)");
}

std::string Gui::levelLine() const {
    // Level relative to wire saturation, as the magic eye shows it.
    const double d = eyeShown > 1e-5 ? 20 * std::log10(eyeShown) : -100;
    // Rounding to an integer first keeps -0.3 from printing as "-0".
    const std::string db = d > -99 ? format(31, "%ld", std::lround(d)) : std::string("below \u221299");
    const double v = korvel::clampVarispeed(param(P_VARISPEED));
    const double f = mainsFactor();
    // 71 rpm and 457 mm/s of wire at 50 Hz and varispeed 1.
    const double rpm = 71 * v * f;
    // With v = 2 and f = 1 the line shows 142 rpm and 914 mm/s.
    const double mms = 457 * v * f;
    const double hz = mainsHz(param(P_MAINS));
    const char* vari = std::fabs(param(P_VARISPEED) - 1) > 1e-6 ? " with varispeed" : "";
    std::string line =
        format(259,
               "RECORD LEVEL %s dB re wire saturation (magic eye)   \u00b7   drum %.0f rpm at %.0f Hz%s, "
               "%.0f mm/s",
               db.c_str(), rpm, hz, vari, mms);
    const double wobble = param(P_WOBBLE);
    // A wobble of 5 adds "+15 um, +/-0.50 %".
    if (wobble > 1e-6) line += format(259, ", wobble +%.0f um, +/-%.2f %% speed", 3 * wobble, wobble / 10);
    // Each piece is limited on its own, so the joined line needs its own cut.
    return cut(line, 259);
}

}  // namespace korvelgui
