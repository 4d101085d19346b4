/*
** The host's arena heap: zero-filled, aligned blocks, reuse of freed blocks
** by size class, big blocks of their own, and release of all at destroy.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "engine/arena.h"

namespace {

bool all_zero(const void *p, std::size_t n) {
  const auto *b = static_cast<const unsigned char *>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(Arena, BlocksAreZeroedAlignedAndDisjoint) {
  PrivateHeap *heap = arena_new();
  const std::size_t sizes[] = {1, 7, 16, 17, 100, 2048, 2049, 70000};
  std::vector<std::pair<unsigned char *, std::size_t>> blocks;
  for (std::size_t n : sizes) {
    auto *p = static_cast<unsigned char *>(heap_alloc(heap, n));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, n)) << n;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
    std::memset(p, 0xAB, n);
    blocks.emplace_back(p, n);
  }
  /* Writing every block in full corrupted none of the others. */
  for (auto [p, n] : blocks)
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0xAB) << n;
  destroy_heap(heap);
}

/* The arena's memory may be the process heap's dirty blocks: every block
** carved, across chunks, is zero all the same. */
TEST(Arena, BlocksAreZeroedInReusedMemory) {
  for (int round = 0; round < 2; ++round) {
    std::vector<void *> dirty;
    for (int i = 0; i < 8; ++i) {
      dirty.push_back(std::malloc(200000));
      std::memset(dirty.back(), 0xCD, 200000);
    }
    for (void *d : dirty) std::free(d);
    PrivateHeap *heap = arena_new();
    for (int i = 0; i < 6000; ++i) {
      const std::size_t n = static_cast<std::size_t>(1 + (i * 37) % 300);
      auto *p = static_cast<unsigned char *>(heap_alloc(heap, n));
      ASSERT_TRUE(all_zero(p, n)) << i;
      std::memset(p, 0xEE, n);
    }
    destroy_heap(heap);
  }
}

TEST(Arena, FreedBlocksComeBackZeroed) {
  PrivateHeap *heap = arena_new();
  for (std::size_t n : {24, 4000}) {
    auto *p = static_cast<unsigned char *>(heap_alloc(heap, n));
    std::memset(p, 0xFF, n);
    heap_free(heap, p);
    auto *q = static_cast<unsigned char *>(heap_alloc(heap, n));
    EXPECT_TRUE(all_zero(q, n)) << n;
    heap_free(heap, q);
  }
  EXPECT_EQ(arena_bytes_in_use(heap), 0u);
  destroy_heap(heap);
}

/* A freed block is the next one of its class handed out, even where the
** chunk has clear space ahead to carve instead: freeing and allocating in
** turn does not grow the arena. */
TEST(Arena, FreedBlocksAreReusedBeforeCarving) {
#ifdef CARADEL_ARENA_TRACKED
  GTEST_SKIP() << "every block is its own allocation in this build";
#endif
  PrivateHeap *heap = arena_new();
  std::vector<void *> freed;
  for (int i = 0; i < 1000; ++i) freed.push_back(heap_alloc(heap, 24));
  for (void *p : freed) heap_free(heap, p);
  heap_alloc(heap, 100); /* another class: carved, clearing ahead */
  for (int i = 0; i < 1000; ++i) {
    void *p = heap_alloc(heap, 17 + i % 16);
    ASSERT_EQ(p, freed[freed.size() - 1 - static_cast<std::size_t>(i)]) << i;
  }
  EXPECT_EQ(arena_bytes_in_use(heap), 1000u * 32 + 128);
  destroy_heap(heap);
}

/* Many blocks across several chunks, some freed: destroy must release all
** (the leak checker of the sanitizer build watches this). */
TEST(Arena, DestroyReleasesEverything) {
  PrivateHeap *heap = arena_new();
  std::vector<void *> kept;
  for (int i = 0; i < 20000; ++i) {
    void *p = heap_alloc(heap, static_cast<std::size_t>(8 + i % 3000));
    if (i % 3 == 0) heap_free(heap, p); else kept.push_back(p);
  }
  EXPECT_GT(arena_bytes_in_use(heap), 0u);
  destroy_heap(heap);
}

}  // namespace
