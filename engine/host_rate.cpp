/*
 * Chooses the conversion factor from the host rate, reports the resulting delay, and checks the
 * block buffers and all four filter states for NaN or infinity.
 */
#include "engine/host_rate.h"

#include <cmath>

namespace korvel {
namespace {

template <class Filter>
bool filterFinite(const Filter& f) noexcept {
    for (double a : f.state)
        if (!std::isfinite(a)) return false;
    return true;
}

}  // namespace

int HostRateConverter::factorFor(double hostRate) noexcept {
    if (hostRate >= 352800) return 4;
    if (hostRate >= 176400) return 2;
    return 1;
}

int HostRateConverter::latency() const noexcept { return factor == 4 ? 22 : factor == 2 ? 8 : 0; }

bool HostRateConverter::finite() const noexcept {
    for (double v : hostIn)
        if (!std::isfinite(v)) return false;
    for (double v : hostOut)
        if (!std::isfinite(v)) return false;
    return filterFinite(outerDown) && filterFinite(innerDown) && filterFinite(outerUp) && filterFinite(innerUp);
}

}  // namespace korvel
