// Counts the locks and waits of the calling thread, so a test can show that a path never waits
// on another thread: every lock of a mutex, read-write lock or spin lock (tried or not), every
// wait on a condition variable or semaphore, and every sleep.
#pragma once

namespace korvel::test {

// False where the counting cannot be installed (ThreadSanitizer owns the lock functions).
bool lockCountingWorks() noexcept;

// Lock and wait calls made by this thread since it started.
long locks() noexcept;

}  // namespace korvel::test
