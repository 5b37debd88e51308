// Replaces the global allocation functions for the whole test executable:
// they count per thread and pass through to malloc and free.
#include "tests/common/alloc_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long count = 0;

void* allocate(std::size_t n) {
    ++count;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    ++count;
    const std::size_t al = static_cast<std::size_t>(a);
    // aligned_alloc needs a size that is a multiple of the alignment.
    const std::size_t size = (n + al - 1) / al * al;
    if (void* p = std::aligned_alloc(al, size ? size : al)) return p;
    throw std::bad_alloc();
}
}  // namespace

long korvel::test::allocations() noexcept { return count; }

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
// The nothrow forms too: otherwise the runtime's own operator new serves them and the
// delete below frees memory it did not allocate (a mismatch AddressSanitizer reports).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++count;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    ++count;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
