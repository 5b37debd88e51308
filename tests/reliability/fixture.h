// What the reliability tests share beyond the host library (tools/host: in-process
// instances, audio buffers in every layout a host may hand over, process calls): the checks
// on every sample and random parameter values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "plugin/entry.h"
#include "plugin/plugin.h"
#include "tools/host/host.h"

namespace rel {

// A sample a host can use as it is: a number, and not one of the subnormals that send
// the next plug-in in the chain down the slow path.
inline bool usable(double v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }
inline bool usable(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }

// A random value for parameter `id` inside its range; whole numbers for the stepped ones.
inline double randomValue(std::mt19937& rng, uint32_t id) {
    const ParamDesc& d = PARAM_TABLE[id];
    if (d.names) return std::uniform_int_distribution<int>(0, d.count - 1)(rng);
    return std::uniform_real_distribution<double>(d.min, d.max)(rng);
}

}  // namespace rel
