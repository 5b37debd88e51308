#pragma once
// Products of the small blocks of the variable resistors (variable_resistors.h): a few columns
// of at most a few dozen rows, stored by columns, rows padded to a multiple of four:
//   y[0..rows) += sum over c < cols of a[c * rows + r] * x[c].
// Summed column by column, one multiply-add per entry: the AVX2+FMA kernel does four rows at a
// time with fused multiply-adds, its scalar twin the same with std::fma, bit for bit; other
// processors take a plain multiply and add.

namespace dk {

// rows a multiple of four; y holds `rows` entries.
void addColumns(const double* a, int rows, int cols, const double* x, double* y) noexcept;
void addColumnsFmaScalar(const double* a, int rows, int cols, const double* x, double* y) noexcept;
// Call only where dk::cpuHasAvx2Fma().
void addColumnsAvx2Fma(const double* a, int rows, int cols, const double* x, double* y) noexcept;

// to[k] = from[k] + along (end[k] - from[k]) for k < n: a point on a line, the same bits on
// every processor.
void alongLine(const double* from, const double* end, double along, int n, double* to) noexcept;

}  // namespace dk
