// Replaces the allocation functions for the whole test program: they count per thread and pass
// through to the C library's. A program's own definitions of malloc and free take the place of
// the C library's for every library it loads, so the plug-in's allocations are seen too.
#include "tests/common/alloc_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local long allocated = 0;
thread_local long freed = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVEL_COUNT_MALLOC 0
#else
#define KORVEL_COUNT_MALLOC 1
#endif

long korvel::test::allocations() noexcept { return allocated; }
long korvel::test::releases() noexcept { return freed; }
bool korvel::test::countsMalloc() noexcept { return KORVEL_COUNT_MALLOC; }

#if KORVEL_COUNT_MALLOC
// The C library's own entry points, which its malloc and free are names for.
extern "C" {
void* __libc_malloc(std::size_t) noexcept;
void __libc_free(void*) noexcept;
void* __libc_calloc(std::size_t, std::size_t) noexcept;
void* __libc_realloc(void*, std::size_t) noexcept;
void* __libc_memalign(std::size_t, std::size_t) noexcept;

void* malloc(std::size_t n) noexcept {
    ++allocated;
    return __libc_malloc(n);
}
void free(void* p) noexcept {
    if (p) ++freed;
    __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) noexcept {
    ++allocated;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) noexcept {
    ++allocated;
    if (p) ++freed;
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept {
    ++allocated;
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept {
    ++allocated;
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    ++allocated;
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) noexcept {
    ++allocated;
    return __libc_memalign(4096, n);
}
}
#endif

namespace {

// Through malloc and free, counted there; counted here where a sanitizer owns those.
void* allocate(std::size_t n) {
    if (!KORVEL_COUNT_MALLOC) ++allocated;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    if (!KORVEL_COUNT_MALLOC) ++allocated;
    const std::size_t al = static_cast<std::size_t>(a);
    // aligned_alloc needs a size that is a multiple of the alignment.
    const std::size_t size = (n + al - 1) / al * al;
    if (void* p = std::aligned_alloc(al, size ? size : al)) return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    if (!KORVEL_COUNT_MALLOC && p) ++freed;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
// The nothrow forms too: otherwise the runtime's own operator new serves them and the
// delete below frees memory it did not allocate (a mismatch AddressSanitizer reports).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (!KORVEL_COUNT_MALLOC) ++allocated;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (!KORVEL_COUNT_MALLOC) ++allocated;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
