#include "instance/instance.h"

#include <time.h>

#include "instance/setting_map.h"

Instance::Instance() {
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) params[i].store(PARAM_TABLE[i].def);
    cur = settingFromParams(params);
}

// Before activation a fixed figure; the engine reports its own once there is one.
uint32_t latencySamples(const Instance& inst) { return inst.core ? static_cast<uint32_t>(inst.core->latency) : 3; }

int64_t monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
