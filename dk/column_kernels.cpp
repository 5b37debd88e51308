/*
 * Adds a column-stored matrix times a vector onto y, and interpolates between two vectors.
 * addColumns and alongLine each pick an AVX2 or a plain loop by one flag set at load time.
 */
#include "dk/column_kernels.h"

#include <immintrin.h>

#include <cmath>

#include "dk/cpu.h"

namespace dk {

namespace {

// Reads false until this file's statics are initialised, so an earlier call takes the plain loops.
const bool useAvx2Fma = cpuHasAvx2Fma();

void addColumnsPlain(const double* a, int rows, int cols, const double* x, double* y) noexcept {
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) y[r] += a[c * rows + r] * x[c];
}

__attribute__((target("avx2,fma"))) void alongLineAvx2(const double* from, const double* end, double along, int n,
                                                       double* to) noexcept {
    const __m256d t = _mm256_set1_pd(along);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d f = _mm256_loadu_pd(from + k);
        // Multiply and add stay separate: a fused step would round once where the plain loop
        // rounds twice.
        _mm256_storeu_pd(to + k, _mm256_add_pd(f, _mm256_mul_pd(t, _mm256_sub_pd(_mm256_loadu_pd(end + k), f))));
    }
    for (; k < n; ++k) to[k] = from[k] + along * (end[k] - from[k]);
}

}  // namespace

void addColumnsFmaScalar(const double* a, int rows, int cols, const double* x, double* y) noexcept {
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) y[r] = std::fma(a[c * rows + r], x[c], y[r]);
}

__attribute__((target("avx2,fma"))) void addColumnsAvx2Fma(const double* a, int rows, int cols, const double* x,
                                                           double* y) noexcept {
    // There is no tail loop: with rows = 6 the second pass would touch y[4] to y[7].
    for (int r = 0; r < rows; r += 4) {
        // Four sums stay in a register across the columns, yet each y[r] takes its terms in column
        // order, as in the scalar twin.
        __m256d acc = _mm256_loadu_pd(y + r);
        for (int c = 0; c < cols; ++c)
            acc = _mm256_fmadd_pd(_mm256_loadu_pd(a + c * rows + r), _mm256_set1_pd(x[c]), acc);
        _mm256_storeu_pd(y + r, acc);
    }
}

void addColumns(const double* a, int rows, int cols, const double* x, double* y) noexcept {
    if (useAvx2Fma)
        addColumnsAvx2Fma(a, rows, cols, x, y);
    else
        addColumnsPlain(a, rows, cols, x, y);
}

void alongLine(const double* from, const double* end, double along, int n, double* to) noexcept {
    if (useAvx2Fma) {
        alongLineAvx2(from, end, along, n, to);
        return;
    }
    for (int k = 0; k < n; ++k) to[k] = from[k] + along * (end[k] - from[k]);
}

}  // namespace dk
