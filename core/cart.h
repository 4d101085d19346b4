/*
** Classification and regression trees: pre-order node arrays whose questions
** ask about feature paths of an item.
*/
#ifndef CARADEL_CORE_CART_H
#define CARADEL_CORE_CART_H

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

/* 1 when tree pattern `index` matches the whole of text, else 0. */
int cart_pattern_matches(int index, const char *text);

#endif
