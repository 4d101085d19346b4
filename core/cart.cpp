/*
** Tree walker: evaluates each inner node's question against the item's
** feature paths, caching every path's answer for the length of one walk.
*/
#include "core/cart.h"

#include <cstring>

#include "core/diag.h"
#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "core/regex.h"

// Walks a decision tree from a start node to a leaf and gives that leaf's value. A question that
// holds leads to the next node in the array, one that fails to no_index; question_holds decides
// this for both walkers. classify_item_from keeps its answers in a feature list made for one walk,
// while CartWalker keeps parsed paths across walks and marks answers with a walk number. The
// pattern test here ends the process on a bad index or null text.
int cart_pattern_matches(int index, const char *text) {
  if (index < 0 || index >= CART_PATTERN_COUNT || text == nullptr) fatal_exit();
  return regex_matches(cart_patterns[index], text);
}

static bool question_holds(const CartNode &node, const Val *f) {
  const Val *v = node.value;
  switch (node.op) {
    case CART_OP_EQUAL: return values_equal(f, v);
    case CART_OP_IN: return is_cell(v) && list_has(v, f);
    case CART_OP_LESS: return value_below(f, v);
    case CART_OP_GREATER: return value_above(f, v);
    case CART_OP_MATCHES: {
      // A pattern question stores its pattern's number as an integer value, so both types are
      // checked before the payloads are read.
      if (value_type(v) != VAL_INT || value_type(f) != VAL_STRING) fatal_exit();
      int index = v->atom.payload.i;
      if (index < 0 || index >= CART_PATTERN_COUNT) fatal_exit();
      return cart_pattern_matches(index, f->atom.payload.s) != 0;
    }
    default: fatal_exit();
  }
}

// Lets indexes with equal path text share one parse and one answer. If 3 and 7 have the same text
// and 3 was parsed first, same_as_[7] becomes 4 and 3 is returned. Only indexes already parsed are
// compared, so names past the end of the table are not read.
int CartWalker::feature(int index) {
  if (same_as_[index] != 0) return same_as_[index] - 1;
  const char *text = cart_->feature_names[index];
  int first = index;
  for (int i = 0; i < 256; ++i)
    if (i != index && same_as_[i] - 1 == i && std::strcmp(cart_->feature_names[i], text) == 0) {
      first = i;
      break;
    }
  if (first == index) {
    features_[index] = std::make_unique<Feature>();
    if (!compile_path(text, &features_[index]->path)) fatal_exit();
  }
  same_as_[index] = static_cast<std::int16_t>(first + 1);
  return first;
}

const Val *CartWalker::classify(const Item *item, int start) {
  // A new number makes every stamp stale without clearing it. On wrapping to 0, the value of an
  // unused stamp, the stamps are cleared and counting restarts at 1.
  if (++walk_ == 0) {
    std::memset(stamp_, 0, sizeof stamp_);
    walk_ = 1;
  }
  /* The walk holds what it asked, as the cache list of classify_item_from
  ** does, and lets go at its end. */
  const Val *held[256];
  int held_count = 0;
  const CartNode *node = &cart_->nodes[start];
  while (node->op != CART_OP_LEAF) {
    const int f = feature(node->feature_index);
    if (stamp_[f] != walk_) {
      Feature &feat = *features_[f];
      answers_[f] = hold_value(static_val(compiled_path_value(item, &feat.path, &feat.binding)));
      // The stamp lets each index in once per walk, so 256 places are enough.
      held[held_count++] = answers_[f];
      stamp_[f] = walk_;
    }
    int next = question_holds(*node, answers_[f]) ? static_cast<int>(node - cart_->nodes) + 1 : node->no_index;
    node = &cart_->nodes[next];
  }
  while (held_count > 0) delete_value(static_val(held[--held_count]));
  return node->value;
}

const Val *classify_item(const Item *item, const Cart *cart) {
  return classify_item_from(item, cart, 0);
}

const Val *classify_item_from(const Item *item, const Cart *cart, int start) {
  Utterance *utt = utterance_of_item(item);
  Features *cache = new_feature_list_on(utt != nullptr ? utt->heap : nullptr);
  const CartNode *node = &cart->nodes[start];
  while (node->op != CART_OP_LEAF) {
    const char *path = cart->feature_names[node->feature_index];
    const Val *f = feature_value(cache, path);
    if (f == nullptr) {
      f = path_value(item, path);
      put_feature(cache, path, static_val(f));
    }
    int next = question_holds(*node, f) ? static_cast<int>(node - cart->nodes) + 1 : node->no_index;
    node = &cart->nodes[next];
  }
  /* Values a feature function computed afresh go with the cache. */
  delete_feature_list(cache);
  return node->value;
}
