/*
** Classification and regression trees: pre-order node arrays whose questions
** ask about feature paths of an item.
*/
#ifndef CARADEL_CORE_CART_H
#define CARADEL_CORE_CART_H

#include <cstdint>
#include <memory>

#include "core/path.h"
#include "voice_cy_caradel.h"

/* Number of entries in the tree pattern table (pattern questions). */
#define CART_PATTERN_COUNT 1

struct Regex;

/* The patterns of tree questions, by the number a question stores. Defined
** by the layer whose trees ask them (the text layer's pattern catalogue);
** a program that walks no tree with pattern questions needs none. */
extern const Regex *const cart_patterns[CART_PATTERN_COUNT];

/* The value of the leaf reached from the root; it belongs to the tree. */
const Val *classify_item(const Item *item, const Cart *cart);

/* The same from node `start`. Each feature path is evaluated at most once per
** walk. An unknown operator or operands a question cannot take end the
** process. */
const Val *classify_item_from(const Item *item, const Cart *cart, int start);

/* Many walks of one tree in one call, with classify_item_from's answers:
** each feature path is parsed at its first use, its feature function looked
** up once per utterance, and evaluated at most once per walk. */
class CartWalker {
 public:
  explicit CartWalker(const Cart *cart) : cart_(cart) {}
  CartWalker(const CartWalker &) = delete;
  CartWalker &operator=(const CartWalker &) = delete;

  const Val *classify(const Item *item, int start = 0);

 private:
  struct Feature {
    CompiledPath path;
    PathBinding binding;
  };
  int feature(int index);   /* the first index with the same path text */

  const Cart *cart_;
  std::unique_ptr<Feature> features_[256];
  std::int16_t same_as_[256] = {};   /* 0: not parsed yet; else index + 1 */
  std::uint32_t stamp_[256] = {};
  const Val *answers_[256] = {};
  std::uint32_t walk_ = 0;
};

/* 1 when tree pattern `index` matches the whole of text, else 0. */
int cart_pattern_matches(int index, const char *text);

#endif
