// Wraps the pthread lock and wait functions, the semaphores and the sleeps for the whole test
// program: every call is counted per thread and passed on to the C library's function.
#include "tests/common/lock_count.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>

namespace {

thread_local long counted = 0;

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

namespace korvel::test {
long locks() noexcept { return counted; }
#if defined(__SANITIZE_THREAD__)
bool lockCountingWorks() noexcept { return false; }
#else
bool lockCountingWorks() noexcept { return true; }
#endif
}  // namespace korvel::test

#if !defined(__SANITIZE_THREAD__)
// One wrapper per function: counts, then calls the C library's.
#define KORVEL_COUNTED(ret, name, params, args)      \
    namespace {                                      \
    std::atomic<ret(*) params> real_##name{nullptr}; \
    }                                                \
    extern "C" ret name params {                     \
        ++counted;                                   \
        return next(real_##name, #name) args;        \
    }

KORVEL_COUNTED(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
KORVEL_COUNTED(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
KORVEL_COUNTED(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
KORVEL_COUNTED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
KORVEL_COUNTED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
KORVEL_COUNTED(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
KORVEL_COUNTED(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
KORVEL_COUNTED(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
KORVEL_COUNTED(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
KORVEL_COUNTED(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
KORVEL_COUNTED(int, sem_wait, (sem_t * s), (s))
KORVEL_COUNTED(int, sem_timedwait, (sem_t * s, const timespec* t), (s, t))
KORVEL_COUNTED(int, nanosleep, (const timespec* t, timespec* r), (t, r))
KORVEL_COUNTED(int, clock_nanosleep, (clockid_t c, int f, const timespec* t, timespec* r), (c, f, t, r))
#undef KORVEL_COUNTED
#endif
