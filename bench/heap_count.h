/*
** Heap allocations of a stretch of a benchmark program. heap_count.cpp,
** compiled into the program, defines malloc, calloc, realloc (and the
** aligned forms) and the operators new over glibc's own allocator; the
** program exports them, so the plug-in, loaded into the process as a
** shared library, calls them too. They count only while a HeapCount is
** alive, so the timed loops pay a test of a flag and one more jump per
** allocation. free and delete stay glibc's and libstdc++'s: the blocks are
** glibc's either way, and the timed loops pay nothing on freeing.
**
** In sanitizer builds the sanitizer owns the allocator: nothing is defined
** and heap_count_available() is false.
*/
#ifndef CARADEL_BENCH_HEAP_COUNT_H
#define CARADEL_BENCH_HEAP_COUNT_H

#include <cstdint>

/* True when this program's allocator is the one every call in the process
** reaches (the first malloc the dynamic linker finds is this file's). */
bool heap_count_available(void);

/* Counts the allocations (each malloc, calloc, aligned allocation, new,
** and realloc that moves or makes a block) and the bytes asked for, from
** construction on; scopes may nest. One thread at a time. */
class HeapCount {
 public:
  HeapCount();
  ~HeapCount();
  HeapCount(const HeapCount &) = delete;
  HeapCount &operator=(const HeapCount &) = delete;

  std::uint64_t allocations(void) const;
  std::uint64_t bytes(void) const;

 private:
  std::uint64_t allocations_at_, bytes_at_;
};

#endif
