#include "instance/meters.h"

#include "instance/instance.h"

namespace {

// A figure older than this belongs to a host that stopped processing.
constexpr int64_t SHOWN_FOR_NS = 1000000000;

}  // namespace

bool processingRecently(const Instance& pl) {
    return pl.active.load() && monotonicNs() - pl.lastBlockNs.load() < SHOWN_FOR_NS;
}

double displayedLoad(const Instance& pl) { return processingRecently(pl) ? pl.cpuLoad.load() : 0; }

double displayedEye(const Instance& pl) { return processingRecently(pl) && !pl.idle.load() ? pl.eyeLevel.load() : 0; }
