/*
** Memory: zero-filled blocks from the process heap, and the calls through a
** host's PrivateHeap record.
*/
#include "core/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "core/diag.h"

void *alloc_zeroed(std::ptrdiff_t size) {
  if (size < 0) fatal_exit();
  void *block = std::calloc(1, size == 0 ? 1 : static_cast<std::size_t>(size));
  if (block == nullptr) fatal_exit();
  return block;
}

void *resize_zeroed(void *block, std::ptrdiff_t size) {
  if (block == nullptr) return alloc_zeroed(size);
  if (size < 0) fatal_exit();
  std::size_t want = size == 0 ? 1 : static_cast<std::size_t>(size);
  /* Invariant kept for every process-heap block: the bytes past its size up
  ** to its usable size are zero (calloc starts it so). Growing then only has
  ** to clear what realloc did not copy, and shrinking clears what it drops,
  ** so a later growth in place finds zeros there. */
  std::size_t had = malloc_usable_size(block);
  char *grown = static_cast<char *>(std::realloc(block, want));
  if (grown == nullptr) fatal_exit();
  std::size_t usable = malloc_usable_size(grown);
  std::size_t copied = had < usable ? had : usable;
  if (usable > copied) std::memset(grown + copied, 0, usable - copied);
  if (want < copied) std::memset(grown + want, 0, copied - want);
  return grown;
}

void free_block(void *block) { std::free(block); }

void *heap_alloc(PrivateHeap *heap, std::size_t size) {
  if (heap == nullptr) return alloc_zeroed(static_cast<std::ptrdiff_t>(size));
  void *block = heap->alloc(heap, size == 0 ? 1 : size);
  if (block == nullptr) fatal_exit();
  return block;
}

void heap_free(PrivateHeap *heap, void *block) {
  if (block == nullptr) return;
  if (heap == nullptr)
    free_block(block);
  else
    heap->free(heap, block);
}

void destroy_heap(PrivateHeap *heap) {
  if (heap != nullptr) heap->destroy(heap);
}

char *duplicate_text(const char *text) {
  if (text == nullptr) return nullptr;
  std::size_t n = std::strlen(text);
  char *copy = static_cast<char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(n + 1)));
  std::memcpy(copy, text, n);
  return copy;
}
