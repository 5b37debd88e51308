#include "dk/cpu.h"

namespace dk {

namespace {

bool detectAvx2Fma() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The first processors with AVX-512 (Skylake-X, Cascade Lake) lower the whole core's clock while
// 512-bit multiply-adds run, which costs the host more than our products gain. Those after them,
// and AMD's, do not; VBMI2, which all of these have and those first ones lack, tells them apart.
bool detectAvx512() noexcept {
    return cpuHasAvx2Fma() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vbmi2");
}

}  // namespace

// A local static: kernels in other files ask while their own statics initialise.
bool cpuHasAvx2Fma() noexcept {
    static const bool has = detectAvx2Fma();
    return has;
}

bool cpuHasAvx512() noexcept {
    static const bool has = detectAvx512();
    return has;
}

}  // namespace dk
