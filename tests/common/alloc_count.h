// Counts operator new calls made by the calling thread, so a test can show
// that a per-sample path allocates nothing.
#pragma once

namespace korvel::test {

// Allocations made by this thread since it started.
long allocations() noexcept;

}  // namespace korvel::test
