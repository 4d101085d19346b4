/*
** Arena heaps. Every block carries a 16-byte header in front of it telling
** its size class, so that free can put it on the right list. Blocks larger
** than the biggest class get their own allocation, linked for destroy. The
** first chunk comes with the arena's own record, so that an utterance of a
** sentence costs one allocation. A chunk is cleared ahead of the carving,
** kZeroStep bytes at a time, rather than whole when it is made: a
** sentence's utterance clears about what it uses, in long runs.
**
** With CARADEL_ARENA_TRACKED (the sanitizer build) every block is its own
** allocation, so that the address sanitizer sees each utterance block.
*/
#include "engine/arena.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diag.h"

namespace {

constexpr std::size_t kHeader = 16;       /* keeps user blocks 16-byte aligned */
constexpr int kClasses = 8;               /* 16, 32, ..., 2048 bytes */
constexpr std::size_t kMaxSmall = std::size_t{16} << (kClasses - 1);
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kZeroStep = 8 * 1024; /* cleared at a time ahead of the cursor */
constexpr std::uint64_t kBigTag = 0xB16B16;
#ifdef CARADEL_ARENA_TRACKED
constexpr bool kTracked = true;
#else
constexpr bool kTracked = false;
#endif
constexpr std::size_t kFirstChunk = kTracked ? 0 : kChunkBytes;

struct Chunk {
  Chunk *next;
  std::size_t pad; /* keeps the carving area 16-byte aligned */
};

/* A big block: links, then the tag word that sits right before the user
** block in every block. */
struct Big {
  Big *prev;
  Big *next;
  std::size_t size;
  std::uint64_t tag;
};
static_assert(sizeof(Big) == 32 && sizeof(Big) % 16 == 0);

struct FreeBlock {
  FreeBlock *next;
};

struct alignas(16) Arena {
  PrivateHeap base; /* must stay first: the host's record starts here */
  Chunk *chunks;
  char *cursor;
  std::size_t left;
  char *zeroed; /* the current chunk is zero from the cursor up to here */
  FreeBlock *free_lists[kClasses];
  Big *bigs;
  std::size_t in_use;
  /* the first chunk's kFirstChunk bytes follow */
};
static_assert(sizeof(Arena) % 16 == 0);

std::uint64_t &tag_of(void *block) {
  return *reinterpret_cast<std::uint64_t *>(static_cast<char *>(block) - sizeof(std::uint64_t));
}

/* The smallest k with 16 << k >= size (size at most kMaxSmall). */
int class_of(std::size_t size) {
  return size <= 16 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 4;
}

void *checked_calloc(std::size_t n) {
  void *p = std::calloc(1, n);
  if (p == nullptr) fatal_exit();
  return p;
}

void *big_alloc(Arena *a, std::size_t size) {
  Big *b = static_cast<Big *>(checked_calloc(sizeof(Big) + size));
  b->next = a->bigs;
  if (a->bigs != nullptr) a->bigs->prev = b;
  a->bigs = b;
  b->size = size;
  b->tag = kBigTag;
  a->in_use += size;
  return b + 1;
}

/* Everything but a block carved below the cleared mark: a freed block to
** reuse, a new chunk, clearing ahead, a big block, a size of zero. */
[[gnu::noinline]] void *slow_alloc(Arena *a, std::size_t size) {
  if (size == 0) size = 1;
  if (kTracked || size > kMaxSmall) return big_alloc(a, size);
  int k = class_of(size);
  size = std::size_t{16} << k;
  a->in_use += size;
  if (FreeBlock *f = a->free_lists[k]) {
    a->free_lists[k] = f->next;
    return std::memset(f, 0, size);
  }
  if (a->left < kHeader + size) {
    Chunk *c = static_cast<Chunk *>(std::malloc(sizeof(Chunk) + kChunkBytes));
    if (c == nullptr) fatal_exit();
    c->next = a->chunks;
    a->chunks = c;
    a->cursor = a->zeroed = reinterpret_cast<char *>(c + 1);
    a->left = kChunkBytes;
  }
  char *block = a->cursor + kHeader;
  if (char *end = block + size; end > a->zeroed) {
    std::size_t step = std::max(kZeroStep, static_cast<std::size_t>(end - a->zeroed));
    step = std::min(step, static_cast<std::size_t>(a->cursor + a->left - a->zeroed));
    std::memset(a->zeroed, 0, step);
    a->zeroed += step;
  }
  a->cursor += kHeader + size;
  a->left -= kHeader + size;
  tag_of(block) = static_cast<std::uint64_t>(k);
  return block; /* carved space is zero and never carved again */
}

/* The common case kept short (no saved registers, no calls): a small block
** with no freed one of its class, carved where the chunk is already clear.
** The cleared mark never passes the chunk's end, so below it the block
** fits. It carves exactly what slow_alloc would. */
void *arena_alloc(PrivateHeap *heap, std::size_t size) {
  Arena *a = reinterpret_cast<Arena *>(heap);
  if (!kTracked && size - 1 < kMaxSmall) {
    int k = class_of(size);
    std::size_t bytes = std::size_t{16} << k;
    char *block = a->cursor + kHeader;
    if (a->free_lists[k] == nullptr && block + bytes <= a->zeroed) {
      a->cursor = block + bytes;
      a->left -= kHeader + bytes;
      a->in_use += bytes;
      tag_of(block) = static_cast<std::uint64_t>(k);
      return block;
    }
  }
  return slow_alloc(a, size);
}

void arena_free(PrivateHeap *heap, void *block) {
  if (block == nullptr) return;
  Arena *a = reinterpret_cast<Arena *>(heap);
  std::uint64_t tag = tag_of(block);
  if (tag == kBigTag) {
    Big *b = static_cast<Big *>(block) - 1;
    if (b->prev != nullptr) b->prev->next = b->next; else a->bigs = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    a->in_use -= b->size;
    std::free(b);
    return;
  }
  if (tag >= kClasses) fatal_exit(); /* not a block of this arena */
  int k = static_cast<int>(tag);
  FreeBlock *f = static_cast<FreeBlock *>(block);
  f->next = a->free_lists[k];
  a->free_lists[k] = f;
  a->in_use -= std::size_t{16} << k;
}

void arena_destroy(PrivateHeap *heap) {
  Arena *a = reinterpret_cast<Arena *>(heap);
  for (Chunk *c = a->chunks; c != nullptr;) {
    Chunk *next = c->next;
    std::free(c);
    c = next;
  }
  for (Big *b = a->bigs; b != nullptr;) {
    Big *next = b->next;
    std::free(b);
    b = next;
  }
  std::free(a);
}

}  // namespace

PrivateHeap *arena_new(void) {
  Arena *a = static_cast<Arena *>(std::malloc(sizeof(Arena) + kFirstChunk));
  if (a == nullptr) fatal_exit();
  std::memset(a, 0, sizeof(Arena));
  a->cursor = a->zeroed = reinterpret_cast<char *>(a + 1);
  a->left = kFirstChunk;
  a->base.alloc = arena_alloc;
  a->base.free = arena_free;
  a->base.destroy = arena_destroy;
  return &a->base;
}

std::size_t arena_bytes_in_use(const PrivateHeap *heap) {
  return reinterpret_cast<const Arena *>(heap)->in_use;
}
