// What a real-time test counts on the thread that processes: allocating and freeing calls, and
// locks and waits (tests/common/alloc_count.h, tests/common/lock_count.h).
#pragma once

#include "tests/common/alloc_count.h"
#include "tests/common/lock_count.h"

namespace korvel::test {

struct ThreadCounts {
    long allocations = 0, releases = 0, locks = 0, calls = 0;
    void add(const ThreadCounts& c) {
        allocations += c.allocations;
        releases += c.releases;
        locks += c.locks;
        calls += c.calls;
    }
};

// Runs f on this thread and counts what it did.
template <class F>
ThreadCounts counted(F&& f) {
    const long a = allocations(), r = releases(), l = locks();
    f();
    return {allocations() - a, releases() - r, locks() - l, 1};
}

}  // namespace korvel::test

// Nothing allocated, freed, locked or waited for by the counted calls.
#define EXPECT_REAL_TIME(counts, what)                \
    do {                                              \
        EXPECT_EQ((counts).allocations, 0) << (what); \
        EXPECT_EQ((counts).releases, 0) << (what);    \
        EXPECT_EQ((counts).locks, 0) << (what);       \
    } while (0)
