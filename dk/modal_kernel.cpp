/*
 * Computes the next state vector zNext as the input columns times s plus the banded matrix times
 * z, with one scalar routine and two vector ones behind a dispatcher. modalUpdate picks a routine
 * from processor flags read at load time, and the vector routines hand runs of states to the chunk
 * templates. zNext must not overlap s or zPad, because finished states are stored while later ones
 * still read both.
 */
#include "dk/modal_kernel.h"

#include <immintrin.h>

#include <cmath>

#include "dk/cpu.h"

namespace dk {

// Taken state by state, so both inner loops stride down the column-wise tables. The two sums stay
// apart until the last line, since merging them would change the rounding.
void modalUpdateFma(const ModalKernelArgs& a, double* zNext) noexcept {
    for (int i = 0; i < a.n; ++i) {
        double fromInputs = 0.0, fromStates = 0.0;
        for (int j = 0; j < a.inputs; ++j) fromInputs = std::fma(a.columns[j * a.stride + i], a.s[j], fromInputs);
        // zPad holds z shifted by the number of lower diagonals, so i + k needs no bounds test.
        // With one lower diagonal, k = 0 at state 0 reads the leading zero and k = 1 reads z[0].
        for (int k = 0; k < a.diagonals; ++k) fromStates = std::fma(a.band[k * a.stride + i], a.zPad[i + k], fromStates);
        zNext[i] = fromInputs + fromStates;
    }
}

namespace {

// The vector kernels take C chunks of lanes at once, each term across all of them, so that
// 2 C chains of multiply-adds are in flight instead of waiting on one another.
template <int C>
__attribute__((target("avx2,fma"), always_inline)) inline void chunksAvx2Fma(const ModalKernelArgs& a, int i0,
                                                                            double* zNext) noexcept {
    __m256d in[C], st[C];
    #pragma GCC unroll 8
    for (int c = 0; c < C; ++c) in[c] = st[c] = _mm256_setzero_pd();
    for (int j = 0; j < a.inputs; ++j) {
        const __m256d s = _mm256_broadcast_sd(a.s + j);
        const double* col = a.columns + j * a.stride + i0;
        #pragma GCC unroll 8
        // The aligned load faults unless columns, stride and i0 keep each chunk on a 32-byte
        // boundary. A last chunk may read past n into the row's padding.
        for (int c = 0; c < C; ++c) in[c] = _mm256_fmadd_pd(_mm256_load_pd(col + 4 * c), s, in[c]);
    }
    for (int k = 0; k < a.diagonals; ++k) {
        const double* d = a.band + k * a.stride + i0;
        const double* z = a.zPad + i0 + k;
        #pragma GCC unroll 8
        // z is loaded unaligned because its start moves by one entry with each diagonal.
        for (int c = 0; c < C; ++c) st[c] = _mm256_fmadd_pd(_mm256_load_pd(d + 4 * c), _mm256_loadu_pd(z + 4 * c), st[c]);
    }
    const __m256i lane = _mm256_set_epi64x(3, 2, 1, 0);
    #pragma GCC unroll 8
    for (int c = 0; c < C; ++c) {
        const int i = i0 + 4 * c;
        const __m256d sum = _mm256_add_pd(in[c], st[c]);
        // A partial chunk stores just the lanes numbered below n - i, leaving zNext beyond n
        // untouched: with 3 states left, lanes 0, 1 and 2 are written.
        if (i + 4 <= a.n)
            _mm256_storeu_pd(zNext + i, sum);
        else
            _mm256_maskstore_pd(zNext + i, _mm256_cmpgt_epi64(_mm256_set1_epi64x(a.n - i), lane), sum);
    }
}

// The same scheme with eight lanes per chunk, so the aligned loads here need 64-byte boundaries.
template <int C>
__attribute__((target("avx512f,avx2,fma"), always_inline)) inline void chunksAvx512(const ModalKernelArgs& a, int i0,
                                                                                   double* zNext) noexcept {
    __m512d in[C], st[C];
    #pragma GCC unroll 8
    for (int c = 0; c < C; ++c) in[c] = st[c] = _mm512_setzero_pd();
    for (int j = 0; j < a.inputs; ++j) {
        const __m512d s = _mm512_set1_pd(a.s[j]);
        const double* col = a.columns + j * a.stride + i0;
        #pragma GCC unroll 8
        for (int c = 0; c < C; ++c) in[c] = _mm512_fmadd_pd(_mm512_load_pd(col + 8 * c), s, in[c]);
    }
    for (int k = 0; k < a.diagonals; ++k) {
        const double* d = a.band + k * a.stride + i0;
        const double* z = a.zPad + i0 + k;
        #pragma GCC unroll 8
        for (int c = 0; c < C; ++c) st[c] = _mm512_fmadd_pd(_mm512_load_pd(d + 8 * c), _mm512_loadu_pd(z + 8 * c), st[c]);
    }
    #pragma GCC unroll 8
    for (int c = 0; c < C; ++c) {
        const int left = a.n - (i0 + 8 * c);
        // The mask has one low bit per state left: 3 left gives (1 << 3) - 1 = 7, lanes 0 to 2.
        // The test for 8 or more keeps the shift small.
        _mm512_mask_storeu_pd(zNext + i0 + 8 * c, __mmask8(left >= 8 ? 0xff : (1u << left) - 1),
                              _mm512_add_pd(in[c], st[c]));
    }
}

}  // namespace

__attribute__((target("avx2,fma"))) void modalUpdateAvx2Fma(const ModalKernelArgs& a, double* zNext) noexcept {
    int i = 0;
    // Steps of 32 keep i a multiple of the chunk width, which the aligned loads rely on.
    for (; i + 32 <= a.n; i += 32) chunksAvx2Fma<8>(a, i, zNext);
    switch ((a.n - i + 3) / 4) {
        case 1: chunksAvx2Fma<1>(a, i, zNext); break;
        case 2: chunksAvx2Fma<2>(a, i, zNext); break;
        case 3: chunksAvx2Fma<3>(a, i, zNext); break;
        case 4: chunksAvx2Fma<4>(a, i, zNext); break;
        case 5: chunksAvx2Fma<5>(a, i, zNext); break;
        case 6: chunksAvx2Fma<6>(a, i, zNext); break;
        case 7: chunksAvx2Fma<7>(a, i, zNext); break;
        default: break;
    }
}

__attribute__((target("avx512f,avx2,fma"))) void modalUpdateAvx512(const ModalKernelArgs& a, double* zNext) noexcept {
    int i = 0;
    for (; i + 64 <= a.n; i += 64) chunksAvx512<8>(a, i, zNext);
    switch ((a.n - i + 7) / 8) {
        case 1: chunksAvx512<1>(a, i, zNext); break;
        case 2: chunksAvx512<2>(a, i, zNext); break;
        case 3: chunksAvx512<3>(a, i, zNext); break;
        case 4: chunksAvx512<4>(a, i, zNext); break;
        case 5: chunksAvx512<5>(a, i, zNext); break;
        case 6: chunksAvx512<6>(a, i, zNext); break;
        case 7: chunksAvx512<7>(a, i, zNext); break;
        default: break;
    }
}

namespace {
// Set during static initialization; a call from an earlier initializer would still see false and
// take the scalar path.
const bool useAvx512 = cpuHasAvx512();
const bool useAvx2Fma = cpuHasAvx2Fma();
}  // namespace

void modalUpdate(const ModalKernelArgs& a, double* zNext) noexcept {
    // The widest kernel is tried first. ModalUpdate enables itself only with AVX2 and FMA present,
    // so the scalar branch serves other callers.
    if (useAvx512)
        modalUpdateAvx512(a, zNext);
    else if (useAvx2Fma)
        modalUpdateAvx2Fma(a, zNext);
    else
        modalUpdateFma(a, zNext);
}

}  // namespace dk
