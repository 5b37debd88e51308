// Wraps the pthread lock functions for the whole test program: every lock of a mutex or
// read-write lock is counted per thread and passed on to the C library's function.
#include "tests/reliability/lock_count.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

thread_local long allowed = 0;
thread_local long foreign = 0;
thread_local const void* allowedMutex = nullptr;

void count(const void* lock) noexcept {
    if (lock && lock == allowedMutex)
        ++allowed;
    else
        ++foreign;
}

// The next definition after this program's; looked up on first use without a static
// guard, since a guard could itself lock.
template <class F>
F next(std::atomic<F>& slot, const char* name) noexcept {
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace

namespace rel {
void allowLock(const void* mutex) noexcept { allowedMutex = mutex; }
long allowedLocks() noexcept { return allowed; }
long foreignLocks() noexcept { return foreign; }
#if defined(__SANITIZE_THREAD__)
bool lockCountingWorks() noexcept { return false; }
#else
bool lockCountingWorks() noexcept { return true; }
#endif
}  // namespace rel

#if !defined(__SANITIZE_THREAD__)
namespace {
using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
std::atomic<MutexFn> realLock{nullptr}, realTryLock{nullptr};
std::atomic<RwFn> realRead{nullptr}, realWrite{nullptr};
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    count(m);
    return next(realLock, "pthread_mutex_lock")(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    count(m);
    return next(realTryLock, "pthread_mutex_trylock")(m);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    count(l);
    return next(realRead, "pthread_rwlock_rdlock")(l);
}
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    count(l);
    return next(realWrite, "pthread_rwlock_wrlock")(l);
}
#endif
