// What the processor offers beyond x86-64's SSE2, asked once: the kernels with fused
// multiply-adds are chosen at load time, so the .clap loads on any x86-64.
#pragma once

namespace dk {

// True where the processor runs AVX2 and FMA instructions.
bool cpuHasAvx2Fma() noexcept;
// True where the processor (and the system, which must save its registers) runs AVX-512F without
// slowing its clock for it.
bool cpuHasAvx512() noexcept;

}  // namespace dk
