/*
** The counting allocator of heap_count.h: glibc's allocating functions
** under the standard names, counting while a HeapCount is alive. The
** definitions are exported from the program (default visibility, and the
** link asks for them: bench/CMakeLists.txt), so the dynamic linker binds
** every library's calls to them, the plug-in's included. The operators
** new are defined over them as libstdc++'s own are over glibc's.
*/
#include "bench/heap_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CARADEL_HEAP_COUNT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The test is nested because a compiler without __has_feature could not parse the call on the
// #elif line itself.
#define CARADEL_HEAP_COUNT 0
#endif
#endif
#ifndef CARADEL_HEAP_COUNT
#define CARADEL_HEAP_COUNT 1
#endif

namespace {

/* Constant-initialised: the allocator is called before any constructor. */
std::atomic<int> g_scopes{0};
// Running totals that are not reset; each scope subtracts the values it saw at its start.
std::atomic<std::uint64_t> g_allocations{0}, g_bytes{0};

}  // namespace

// With nested scopes, if the outer one starts at 0 and the inner one after 5 allocations, 2 more
// make the inner report 2 and the outer 7.
HeapCount::HeapCount()
    : allocations_at_(g_allocations.load(std::memory_order_relaxed)),
      bytes_at_(g_bytes.load(std::memory_order_relaxed)) {
  g_scopes.fetch_add(1, std::memory_order_relaxed);
}

HeapCount::~HeapCount() { g_scopes.fetch_sub(1, std::memory_order_relaxed); }

std::uint64_t HeapCount::allocations(void) const {
  return g_allocations.load(std::memory_order_relaxed) - allocations_at_;
}

std::uint64_t HeapCount::bytes(void) const { return g_bytes.load(std::memory_order_relaxed) - bytes_at_; }

#if CARADEL_HEAP_COUNT

#define HEAP_EXPORT __attribute__((visibility("default")))

namespace {

// Runs inside malloc, so it must not allocate, or it would call itself without end. It is called
// before the allocation, so a request that then fails is counted too.
inline void note(std::size_t size) {
  if (g_scopes.load(std::memory_order_relaxed) == 0) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(size, std::memory_order_relaxed);
}

}  // namespace

/* glibc's allocator under its own names. */
extern "C" {
// The wrappers need these names: calling malloc from the malloc below would recurse.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);

HEAP_EXPORT void *malloc(std::size_t size) {
  note(size);
  return __libc_malloc(size);
}

HEAP_EXPORT void *calloc(std::size_t count, std::size_t size) {
  // The product serves the tally alone; glibc gets both factors and does its own overflow check.
  note(count * size);
  return __libc_calloc(count, size);
}

HEAP_EXPORT void *realloc(void *block, std::size_t size) {
  // Adds the whole new size, not the growth: going from 100 to 150 bytes adds 150.
  note(size);
  return __libc_realloc(block, size);
}

HEAP_EXPORT void *memalign(std::size_t alignment, std::size_t size) {
  note(size);
  return __libc_memalign(alignment, size);
}

HEAP_EXPORT void *aligned_alloc(std::size_t alignment, std::size_t size) {
  note(size);
  return __libc_memalign(alignment, size);
}

HEAP_EXPORT int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
  // With 8-byte pointers, 24 passes the first test but fails the second (24 & 23 is 16), so it is
  // refused, uncounted.
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  note(size);
  void *block = __libc_memalign(alignment, size);
  // The error is the return value, and *out is written only on success.
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
}

bool heap_count_available(void) {
  // If the program did not export its malloc, the lookup would find another definition and the
  // addresses would differ.
  return dlsym(RTLD_DEFAULT, "malloc") == reinterpret_cast<void *>(&malloc);
}

namespace {

void *new_block(std::size_t size) {
  // operator new must not return null for size 0, while malloc(0) may, which the loop would take
  // for a failure.
  if (size == 0) size = 1;
  for (;;) {
    // This is the malloc defined above, so it does the counting; a note here would count the block
    // twice.
    if (void *block = malloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // The handler may free memory, install another handler or throw; if it returns, the allocation
    // is tried again.
    handler();
  }
}

void *new_aligned(std::size_t size, std::align_val_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    if (void *block = aligned_alloc(static_cast<std::size_t>(alignment), size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The nothrow forms share the throwing loops, so bad_alloc, or whatever a handler throws, must
// become null here: leaving a noexcept function by exception ends the process.
template <typename F>
void *or_null(F make) noexcept {
  try {
    return make();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void *operator new(std::size_t size) { return new_block(size); }
void *operator new[](std::size_t size) { return new_block(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return or_null([=] { return new_block(size); });
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return or_null([=] { return new_block(size); });
}
// The compiler picks the align_val_t forms for types aligned more strictly than plain new
// guarantees.
void *operator new(std::size_t size, std::align_val_t a) { return new_aligned(size, a); }
void *operator new[](std::size_t size, std::align_val_t a) { return new_aligned(size, a); }
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
  return or_null([=] { return new_aligned(size, a); });
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
  return or_null([=] { return new_aligned(size, a); });
}


#else

// HeapCount still builds in this branch but its totals stay 0, so callers must ask here before
// reporting them.
bool heap_count_available(void) { return false; }

#endif
