/*
** Arena heaps: the host's PrivateHeap for one utterance. Blocks are carved
** from large chunks; freed small blocks are reused by size class; destroy
** releases every chunk at once.
*/
#ifndef CARADEL_ENGINE_ARENA_H
#define CARADEL_ENGINE_ARENA_H

#include <cstddef>

#include "voice_cy_caradel.h"

/* A new empty arena. Running out of memory is a fatal exit. */
PrivateHeap *arena_new(void);

/* Bytes currently handed out by the arena (headers excluded). */
std::size_t arena_bytes_in_use(const PrivateHeap *heap);

#endif
