#pragma once
// Dense row-major matrix-vector products for the compiled systems. Each row is summed in four
// interleaved partial sums, (s0 + s1) + (s2 + s3), with a separate multiply and add per term:
// the vector kernels do exactly the arithmetic of the scalar loop, so results do not change
// by a single bit whichever kernel runs. The AVX2 kernel is chosen once at load time on
// processors that have it; every other x86-64 runs the SSE2 kernel.

namespace dk {

// y[0..rows) = A x, A row-major with `cols` columns.
void denseApply(const double* a, int rows, int cols, const double* x, double* y) noexcept;

// The same sums by plain scalar code, the definition the kernels reproduce.
void denseApplyScalar(const double* a, int rows, int cols, const double* x, double* y) noexcept;

// The SSE2 kernel, run where AVX2 is missing; callable anywhere, for tests.
void denseApplySse2(const double* a, int rows, int cols, const double* x, double* y) noexcept;

// True when the AVX2 kernel is the one in use.
bool denseHasAvx2() noexcept;

}  // namespace dk
