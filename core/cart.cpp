/*
** Tree walker: evaluates each inner node's question against the item's
** feature paths, caching every path's answer for the length of one walk.
*/
#include "core/cart.h"

#include "core/diag.h"
#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "core/regex.h"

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
      if (value_type(v) != VAL_INT || value_type(f) != VAL_STRING) fatal_exit();
      int index = v->atom.payload.i;
      if (index < 0 || index >= CART_PATTERN_COUNT) fatal_exit();
      return cart_pattern_matches(index, f->atom.payload.s) != 0;
    }
    default: fatal_exit();
  }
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
