#pragma once
// The modal form's state update, z' = D z + G s, with D banded (its blocks lie within `below`
// diagonals under the main one and some above it, `diagonals` in all) and G the input columns.
// Laid out by columns, so that a vector of states at a time takes one multiply-add per column
// and per diagonal:
//   columns: `inputs` rows of `stride` entries, row j = column j of G;
//   band:    `diagonals` rows of `stride` entries, row k holds D(i, i + k - below) at entry i;
//   zPad:    z with `below` zeros before it and zeros after, stride + diagonals + 8 entries in all.
// Each state sums two chains of fused multiply-adds, one over the input columns and one over
// the diagonals, and adds them at the end. The scalar twin does the same with std::fma, so
// every kernel agrees with it bit for bit.

namespace dk {

struct ModalKernelArgs {
    const double* columns;
    const double* band;
    const double* s;      // the inputs, `inputs` of them
    const double* zPad;
    int n, inputs, diagonals, stride;
};

// zNext[0..n) = D z + G s.
void modalUpdate(const ModalKernelArgs& a, double* zNext) noexcept;
void modalUpdateFma(const ModalKernelArgs& a, double* zNext) noexcept;
// Call only where dk::cpuHasAvx2Fma().
void modalUpdateAvx2Fma(const ModalKernelArgs& a, double* zNext) noexcept;
// Call only where dk::cpuHasAvx512().
void modalUpdateAvx512(const ModalKernelArgs& a, double* zNext) noexcept;

}  // namespace dk
