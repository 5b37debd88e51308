// Counts the allocating and freeing calls made by the calling thread, so a test can show that a
// path allocates and frees nothing: every operator new and delete, and, where no sanitizer owns
// them, every malloc-family call and free of the whole program, the loaded .clap included.
#pragma once

namespace korvel::test {

// Calls that allocated (operator new in every form, malloc, calloc, realloc, the aligned
// allocators) made by this thread since it started.
long allocations() noexcept;
// Calls that freed (operator delete in every form, free, realloc of a block) by this thread.
long releases() noexcept;
// False in sanitizer builds, whose runtimes own malloc and free: only operator new and delete
// are counted there.
bool countsMalloc() noexcept;

}  // namespace korvel::test
