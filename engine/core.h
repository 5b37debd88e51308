// The per-instance echo engine.
#pragma once

namespace korvel {

struct Core {
    int latency = 3;  // host samples that rate conversion adds
};

}  // namespace korvel
