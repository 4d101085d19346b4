/*
** Micro-benchmarks of the linguistic core's hot paths: feature lookup in a
** settings-sized list, feature path evaluation, and a tree walk.
*/
#include <benchmark/benchmark.h>

#include "core/cart.h"
#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"

namespace {

// BM_FeatureLookupLast depends on the order: each position is the stored value, and "name" must
// stay last, at index 27 of 28.
const char *const kNames[] = {
    "eng_version", "phrasesylendtone_func", "xkavro_to_xsampa_rules", "xsampa_to_xkavro_func",
    "wordtosegments_func", "tokentowords_func", "text_singlecharsymbols", "text_prepunctuation",
    "text_postpunctuation", "text_whitespace", "silence", "phoneset", "language_name",
    "encoding", "voice_age", "voice_gender", "voice_name", "language_code", "viterbi_beam",
    "diphone_graph_func", "diphonedb", "sample_rate", "zdur_cart", "duration_func",
    "duration_stretch", "vox_lexicon", "checksum", "name"};

/* The oldest name of a 28-entry list: the longest scan. */
void BM_FeatureLookupLast(benchmark::State &state) {
  Features *list = new_feature_list();
  // Counting down puts "name" in first, with 27 newer entries after it. The start index is written
  // by hand and must remain the last index of kNames.
  for (int i = 27; i >= 0; --i) put_int_feature(list, kNames[i], i);
  for (auto _ : state) benchmark::DoNotOptimize(feature_value(list, "name"));
  delete_feature_list(list);
}
BENCHMARK(BM_FeatureLookupLast);

/* A word with three syllables of three segments, in three relations. */
struct Fixture {
  Utterance *utt;
  Item *segment;

  Fixture() {
    utt = utt_new(nullptr);
    Relation *sylstructure = utt_relation_create(utt, "SylStructure");
    Relation *syllable = utt_relation_create(utt, "Syllable");
    Relation *segments = utt_relation_create(utt, "Segment");
    Item *word = relation_append(sylstructure, nullptr);
    put_item_int(word, "word_num_syls", 3);
    for (int s = 0; s < 3; ++s) {
      Item *syl = item_append_daughter(word, nullptr);
      relation_append(syllable, syl);
      // The comparison stores 1 for the middle syllable and 0 for the other two.
      put_item_int(syl, "stress", s == 1);
      for (int p = 0; p < 3; ++p) {
        Item *seg = item_append_daughter(syl, nullptr);
        put_item_text(seg, "name", "a");
        // Overwritten on each pass, so it ends as the ninth segment. It is the item in the Segment
        // relation, not the one in the tree, so paths that climb to a parent must first switch
        // with R:SylStructure.
        segment = relation_append(segments, seg);
      }
    }
  }
  ~Fixture() { destroy_utterance(utt); }
};

void BM_PathValue(benchmark::State &state) {
  Fixture f;
  // From the last segment the path climbs to its syllable, then to the word, and reads the 3
  // stored there.
  for (auto _ : state)
    benchmark::DoNotOptimize(path_value(f.segment, "R:SylStructure.parent.parent.word_num_syls"));
}
BENCHMARK(BM_PathValue);

void BM_ClassifyThreeQuestions(benchmark::State &state) {
  Fixture f;
  Val *one = make_int_value(1), *three = make_int_value(3), *a = make_string_value("a");
  Val *leaf = make_float_value(0.5f);
  const char *paths[] = {"R:SylStructure.parent.stress", "R:SylStructure.parent.parent.word_num_syls",
                         "p.name"};
  CartNode nodes[] = {
      {0, CART_OP_EQUAL, 4, one}, {1, CART_OP_EQUAL, 4, three}, {2, CART_OP_EQUAL, 4, a},
      {0, CART_OP_LEAF, 0, leaf}, {0, CART_OP_LEAF, 0, leaf},
  };
  Cart cart{nodes, paths};
  for (auto _ : state) benchmark::DoNotOptimize(classify_item(f.segment, &cart));
  // The nodes hold bare pointers to these values, so they are released only after the last
  // classification. Two nodes share leaf, which is listed once here so that it is deleted once.
  for (Val *v : {one, three, a, leaf}) delete_value(v);
}
BENCHMARK(BM_ClassifyThreeQuestions);

}  // namespace

BENCHMARK_MAIN();
