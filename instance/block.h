// The audio thread's block: the host's channels mixed down to mono, the engine run over them
// in pieces, the result copied to every output channel; idle handling and the published
// figures. Each format's adapter hands its buffers over in this shape.
#pragma once

#include <cstdint>

#include "instance/instance.h"

// A set of channels of one kind: 32-bit ones when data32 is given, else 64-bit ones. A null
// channel is skipped, but still counts in the mean of an input.
struct Channels {
    float* const* data32 = nullptr;
    double* const* data64 = nullptr;
    uint32_t count = 0;
};

// Runs one block of `frames`. False when the output must be silence and the adapter is to
// write zeros on every output channel it has: the instance is inactive, at rest, or the
// block failed (counted in silencedBlocks). A block of no frames does nothing.
bool runBlock(Instance& inst, const Channels& in, const Channels& out, uint32_t frames) noexcept;

// Zeros on every channel of a set.
void zeroChannels(const Channels& out, uint32_t frames);

// Flush-to-zero and denormals-are-zero for a scope, restored on every way out.
class DenormalGuard {
public:
    DenormalGuard();
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_;
};
