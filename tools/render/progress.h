// The progress bar on standard error and the one-line summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace render {

class Progress {
public:
    Progress(bool shown, int64_t total) : shown_(shown), total_(total > 0 ? total : 1) {}
    void update(int64_t done);
    void finish();  // clears the bar's line

private:
    bool shown_;
    int64_t total_;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point last_{};
};

struct Summary {
    int64_t inputFrames = 0;
    int64_t tailFrames = 0;  // the tail rendered, known once the render is over
    int64_t tailShortest = 0, tailLongest = 0;
    double rate = 0;
    int channels = 0;
    uint32_t latency = 0;
    bool tailInfinite = false;
    double peak = 0;         // largest output magnitude
    double wallSeconds = 0;  // processing time of the render loop
};

std::string summaryLine(const Summary& s);

}  // namespace render
