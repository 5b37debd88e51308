// The worn spot's blur: one Lorentzian kernel summed over both sides of a head-voltage sample.
// A scalar form any x86-64 runs, and one with AVX2 and fused multiply-adds chosen at load time
// where the processor has them; the two differ by rounding only.
#pragma once

namespace korvel {

// e0 plus the sum over j = 1 .. n of k[j] * (hc[q + j] + hc[q - j]), added term by term in
// order of j with a multiply and an add; hc[q - n] .. hc[q + n] must exist.
double blurSides(double e0, const float* k, int n, const float* hc, int q) noexcept;

// The same terms with fused multiply-adds: term j goes to partial sum s_((j - 1) mod 4) as
// s = fma(k[j], hc[q + j] + hc[q - j], s), the tail to s0; the result is
// e0 + ((s0 + s1) + (s2 + s3)). Call only where dk::cpuHasAvx2Fma().
double blurSidesAvx2Fma(double e0, const float* k, int n, const float* hc, int q) noexcept;

// The kernel chosen at load time.
double blurSidesBest(double e0, const float* k, int n, const float* hc, int q) noexcept;

}  // namespace korvel
