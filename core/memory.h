/*
** Memory: the process heap shared by host and plug-in, and private heaps
** that the host creates per utterance.
*/
#ifndef CARADEL_CORE_MEMORY_H
#define CARADEL_CORE_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "voice_cy_caradel.h"

/* A new zero-filled block of `size` bytes from the process heap; size 0 gives
** a 1-byte block. A negative size or an exhausted heap is a fatal exit:
** never returns null. */
void *alloc_zeroed(std::ptrdiff_t size);

/* Resizes a process-heap block keeping its contents; bytes added at the end
** are zero. Size 0 counts as 1; a null block behaves as alloc_zeroed.
** Failure is a fatal exit. */
void *resize_zeroed(void *block, std::ptrdiff_t size);

/* Returns a block to the process heap; null does nothing. */
void free_block(void *block);

/* A zero-filled block from `heap` (the process heap when null). A private
** heap that cannot supply the block is a fatal exit, like alloc_zeroed. */
void *heap_alloc(PrivateHeap *heap, std::size_t size);

/* Returns a block to `heap` (the process heap when null). */
void heap_free(PrivateHeap *heap, void *block);

/* Destroys a private heap with every block still on it; null does nothing. */
void destroy_heap(PrivateHeap *heap);

/* A copy of `text` in a new alloc_zeroed block; null gives null. */
char *duplicate_text(const char *text);

#endif
