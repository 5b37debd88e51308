/*
 * Draws the progress bar on standard error and formats the summary printed after a render. The bar
 * throttles itself by percentage and elapsed time, so the render loop can report after each block.
 * State kept between updates is the last percentage drawn and when.
 */
#include "tools/render/progress.h"

#include <cmath>
#include <cstdio>

namespace render {

void Progress::update(int64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(100 * done / total_);
    const auto now = std::chrono::steady_clock::now();
    // A terminal redrawn on every block would cost more than the bar is worth.
    if (percent == lastPercent_ && now - last_ < std::chrono::milliseconds(200)) return;
    // A changed percentage waits 50 ms after the last drawing; 100 is exempt so that the full bar
    // shows.
    if (now - last_ < std::chrono::milliseconds(50) && percent != 100) return;
    lastPercent_ = percent;
    last_ = now;
    constexpr int WIDTH = 40;
    const int filled = percent * WIDTH / 100;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[WIDTH] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void Progress::finish() {
    if (!shown_ || lastPercent_ < 0) return;
    // The bar takes 57 columns at up to three digits, so 60 blanks cover it and the cursor returns
    // to the start.
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
}

std::string summaryLine(const Summary& s) {
    const double in = s.inputFrames / s.rate, tail = s.tailFrames / s.rate;
    // Full scale 1.0 gives 0 dBFS and 0.5 gives -6.0; a zero peak has no logarithm and becomes
    // "silent".
    const double peakDb = s.peak > 0 ? 20 * std::log10(s.peak) : -INFINITY;
    char peak[32];
    if (std::isfinite(peakDb))
        std::snprintf(peak, sizeof peak, "%.1f dBFS", peakDb);
    else
        std::snprintf(peak, sizeof peak, "silent");
    char speed[32];
    if (s.wallSeconds > 0)
        std::snprintf(speed, sizeof speed, "%.1fx real time", (in + tail) / s.wallSeconds);
    else
        std::snprintf(speed, sizeof speed, "instant");
    char line[256];
    std::snprintf(line, sizeof line, "rendered %.2f s (%.2f s input + %.2f s tail%s) at %.0f Hz, %d ch; peak %s; %s",
                  in + tail, in, tail, s.tailInfinite ? ", capped" : "", s.rate, s.channels, peak, speed);
    return line;
}

}  // namespace render
