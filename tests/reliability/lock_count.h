// Counts the pthread locks the calling thread takes, so a test can show that the audio
// thread waits on no lock but the one the design allows.
#pragma once

namespace rel {

// False where the counting cannot be installed (ThreadSanitizer owns the lock functions).
bool lockCountingWorks() noexcept;

// The one mutex of this thread whose locks count as allowed; null for none.
void allowLock(const void* mutex) noexcept;

// Locks taken by this thread since it started: of the allowed mutex, and of any other.
long allowedLocks() noexcept;
long foreignLocks() noexcept;

}  // namespace rel
