#pragma once
// Dense row-major matrix-vector products for the compiled systems. Each row is summed in four
// interleaved partial sums, (s0 + s1) + (s2 + s3), or eight with AVX-512. Chosen once at load
// time: processors with AVX-512 run a kernel of eight lanes, those with AVX2 and FMA one of
// four, both with fused multiply-adds, term by term s = fma(a, x, s); every other x86-64 runs an
// SSE2 kernel with a separate multiply and add per term. Each kernel does exactly the
// arithmetic of its scalar twin below; the kernels differ by rounding only.

#include <cstddef>
#include <new>
#include <vector>

namespace dk {

// Storage for dense rows, aligned to a cache line.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t alignment{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t n) noexcept { ::operator delete(p, n * sizeof(T), alignment); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};
using AlignedDoubles = std::vector<double, CacheLineAllocator<double>>;

// The row stride for rows of `cols` entries: a whole number of cache lines.
constexpr int alignedStride(int cols) { return (cols + 7) & ~7; }

// y[0..rows) = A x, A row-major with `cols` columns, its rows `stride` entries apart. A stride of
// a multiple of eight on storage aligned to 64 bytes keeps every vector load inside one cache
// line, which makes the products half as fast again; see alignedStride.
void denseApply(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;

// The SSE2 kernel's sums by plain scalar code, a multiply and an add per term.
void denseApplyScalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;
// The AVX2+FMA kernel's sums by scalar code, one std::fma per term.
void denseApplyFmaScalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;

// The AVX-512 kernel's sums by scalar code: term k into partial sum k mod 8, one std::fma each,
// then ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)).
void denseApplyFma8Scalar(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;

// The SSE2 kernel, run where AVX2 or FMA is missing; callable anywhere, for tests.
void denseApplySse2(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;
// The AVX2+FMA kernel; call only where dk::cpuHasAvx2Fma().
void denseApplyAvx2Fma(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;
// The AVX-512 kernel; call only where dk::cpuHasAvx512().
void denseApplyAvx512(const double* a, int rows, int cols, int stride, const double* x, double* y) noexcept;

}  // namespace dk
