/*
** The cost functions allocate nothing: the process heap's entry points are
** replaced by counting wrappers around glibc's own, and a window around many
** target and join cost calls must see no call at all.
*/
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/unit_selection.h"
#include "tests/support/heap_replaced.h"


#if !defined(CARADEL_HEAP_REPLACED)

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
/* Heap calls seen while counting is on. Only this thread runs the window. */
bool g_counting = false;
long g_calls = 0;
inline void note_call(void) {
  if (g_counting) ++g_calls;
}
}  // namespace

/* Default visibility: the build hides symbols, but the plug-in's heap calls
** must bind to these. */
#define HEAP_EXPORT extern "C" __attribute__((visibility("default")))

HEAP_EXPORT void *malloc(std::size_t size) {
  note_call();
  return __libc_malloc(size);
}
HEAP_EXPORT void *calloc(std::size_t count, std::size_t size) {
  note_call();
  return __libc_calloc(count, size);
}
HEAP_EXPORT void *realloc(void *block, std::size_t size) {
  note_call();
  return __libc_realloc(block, size);
}
HEAP_EXPORT void free(void *block) {
  if (block != nullptr) note_call();
  __libc_free(block);
}
HEAP_EXPORT void *memalign(std::size_t alignment, std::size_t size) {
  note_call();
  return __libc_memalign(alignment, size);
}
HEAP_EXPORT void *aligned_alloc(std::size_t alignment, std::size_t size) {
  note_call();
  return __libc_memalign(alignment, size);
}
HEAP_EXPORT int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
  note_call();
  void *p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

#endif

namespace {

TEST(CostAllocation, NoHeapCallsInTheCostFunctions) {
#if defined(CARADEL_HEAP_REPLACED)
  GTEST_SKIP() << "AddressSanitizer replaces malloc itself; the counting wrappers run only in "
                  "the normal build";
#else
  RegisteredVoice voice(CARADEL_VOICE_DIR);
  ASSERT_TRUE(voice.ok()) << voice.error();
  JoinCosts fn;
  ASSERT_TRUE(join_costs_of(voice, &fn));

  /* The wrappers do see the plug-in: building a graph allocates. */
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("pau s ah l r ah n t ah pau", &names);
  g_calls = 0;
  g_counting = true;
  DiphoneGraph *g = voice.graph(phones);
  g_counting = false;
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->entry_count, 9);
  EXPECT_GT(g_calls, 0) << "the counting wrappers did not see the plug-in's heap calls";

  /* Candidates that differ from the targets in many fields, so every term
  ** and path of the target cost is taken somewhere in the loop. */
  PhoneContext cand[4];
  for (int k = 0; k < 4; ++k) {
    cand[k] = g->entries[k].right;
    cand[k].measure = 0.5f + k;
    cand[k].near_name_1 = k % 2 ? "r" : "zz";
    cand[k].word_class = k % 2 ? "content" : "wp";
    cand[k].endtone = k % 2 ? "L*" : "H";
    cand[k].edge_a = cand[k].edge_b = static_cast<std::uint8_t>(k % 3);
    cand[k].edge_d = 1;
    cand[k].match_a = static_cast<std::uint8_t>(k);
    cand[k].pos_a_end = static_cast<std::uint8_t>(k % 2);
  }
  JoinFrame frames[8];
  for (int k = 0; k < 8; ++k) {
    std::memset(&frames[k], 0, sizeof frames[k]);
    frames[k].level = static_cast<std::uint16_t>(k * 700);
    frames[k].grade = static_cast<std::int16_t>(k * 6 - 10);
    frames[k].param_a = static_cast<std::uint16_t>(k * 3);
    frames[k].param_b = static_cast<std::int16_t>(k * 17 - 40);
    frames[k].param_c = static_cast<std::uint16_t>(k);
    for (int i = 0; i < 16; ++i) frames[k].coeffs[i] = static_cast<std::uint8_t>(k * 31 + i * 7);
  }
  const JoinCostFn members[5] = {fn.vowel, fn.r, fn.glide, fn.voiceless, fn.other};

  volatile std::int64_t sink = 0;
  g_calls = 0;
  g_counting = true;
  for (int round = 0; round < 2000; ++round) {
    const DiphoneEntry &e = g->entries[round % g->entry_count];
    const PhoneContext &cl = cand[round % 4], &cr = cand[(round + 1) % 4];
    sink = sink + g->target_cost(&e.left, &e.right, &cl, &cr);
    const JoinFrame &a = frames[round % 8], &b = frames[(round / 8) % 8];
    std::uint32_t bound = round % 3 == 0 ? 0u : round % 3 == 1 ? 500u : UINT32_MAX;
    for (JoinCostFn m : members) sink = sink + m(&a, &b, bound);
    sink = sink + e.join_cost(&a, &b, bound);
  }
  g_counting = false;
  long during = g_calls;
  release_graph(g);
  EXPECT_EQ(during, 0) << "heap calls during 2000 rounds of cost calls";
#endif
}

}  // namespace
