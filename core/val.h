/*
** core/ is the data model and the generic machinery every layer shares
** (values, feature lists, utterances, feature paths, trees, memory, files,
** diagnostics, the regular-expression matcher, the token reader, ISO-8859-14
** conversion, the rewrite-rule engine). It may use only the public header
** voice_cy_caradel.h and knows no other layer.
**
** Values: counted atoms (int, float, owned text, typed object pointer) and
** single-owner list cells, with the type registry that names and releases
** object types.
*/
#ifndef CARADEL_CORE_VAL_H
#define CARADEL_CORE_VAL_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* --- type registry --- */

typedef void (*ValDeleteFn)(void *object);

typedef struct ValTypeInfo {
  const char *name;        /* "" for id 13, null for the ids without a type */
  ValDeleteFn delete_fn;   /* null: releases nothing */
} ValTypeInfo;

/* Registry entry of `type_id`, or null for an even or out-of-range id. */
const ValTypeInfo *val_type_info(int type_id);

/* The registry name of `type_id` ("?" when it has none). */
const char *val_type_name(int type_id);

/* --- constructors: every result has refcount 0 --- */

Val *make_int_value(std::int32_t n);
Val *make_float_value(float x);
Val *make_string_value(const char *text); /* copies text; null gives a null text */
Val *make_object_value(int type_id, void *object);
Val *make_uttfunc_value(UttFunc fn);
Val *make_ffunc_value(FeatureFunction fn);
Val *make_phoneset_value(const void *phoneset);
Val *make_lexicon_value(const void *lexicon);
Val *make_diphonedb_value(void *db);
Val *make_userdata_value(void *data);
Val *make_itemfunc_value(ItemFunc fn);
Val *make_xsampafunc_value(XsampaFunc fn);
Val *make_zdur_cart_value(const void *cart);

/* New list cell; holds head and tail when they are non-null atoms. */
Val *make_cell(Val *head, Val *tail);

/* --- reading atoms; a kind they do not accept is a silent fatal exit --- */

std::int32_t value_to_int(const Val *v);  /* float truncated, text as decimal */
float value_to_float(const Val *v);       /* int converted, text as decimal */
const char *value_to_text(const Val *v);  /* string atoms only; not a copy */

/* Typed object accessors: the payload when v has the type; otherwise the
** message "VAL: tried to access %s in %d type val\n" and a fatal exit. */
void *value_to_object(const Val *v, int type_id);
void *value_to_userdata(const Val *v);
Relation *value_to_relation(const Val *v);
Cart *value_to_cart(const Val *v);
const void *value_to_phoneset(const Val *v);
const DurStat *value_to_dur_stats(const Val *v);
void *value_to_diphonedb(const Val *v);
const void *value_to_zdur_cart(const Val *v);
FeatureFunction value_to_ffunc(const Val *v);
UttFunc value_to_uttfunc(const Val *v);
ItemFunc value_to_itemfunc(const Val *v);
XsampaFunc value_to_xsampafunc(const Val *v);
const void *value_to_lexicon(const Val *v);
Item *value_to_item(const Val *v);
Utterance *value_to_utterance(const Val *v);

/* The type id of an atom, or 0 for a list cell or null. */
int value_type(const Val *v);

/* --- lists --- */

/* True when v's first 16-bit unit is even: a list cell (null is not one). */
int is_cell(const Val *v);
Val *cell_head(const Val *c);
Val *cell_tail(const Val *c);
/* Replace a cell field: the old element loses one holder but is not freed;
** the new one gains a holder as in make_cell. */
void set_cell_head(Val *c, Val *v);
void set_cell_tail(Val *c, Val *v);
Val *list_join(Val *a, Val *b);   /* appends b to a, returns a (b when a is null) */
Val *list_reversed(Val *list);    /* in place; returns the new first cell */
int list_has(const Val *list, const Val *v);
int list_length(const Val *list);

/* --- comparison --- */

int values_equal(const Val *a, const Val *b);
int value_below(const Val *a, const Val *b); /* a < b as 32-bit floats */
int value_above(const Val *a, const Val *b); /* a > b as 32-bit floats */

/* --- ownership --- */

Val *hold_value(Val *v);  /* one more holder (not for statics or cells); returns v */
int drop_hold(Val *v);    /* -1 static, 0 cell or count 0, else the new count */
void delete_value(Val *v);/* let go; frees at the last holder; null does nothing */

/* --- static constants (refcount -1, read-only storage) --- */

const Val *small_int_value(int n);          /* 0..19; anything else gives 19 */
const Val *small_number_text_value(int n);  /* "0".."19"; anything else "19" */
const Val *missing_value(void);             /* the string "0" of a missing answer */

/* Values are const in the static tables; keeping places take Val *. */
inline Val *static_val(const Val *v) { return const_cast<Val *>(v); }

/* Initialiser for a static string atom in a constant table. */
constexpr Val static_string_atom(const char *text) {
  return Val{.atom = {VAL_STRING, VAL_REFCOUNT_STATIC, {.s = const_cast<char *>(text)}}};
}
constexpr Val static_int_atom(std::int32_t n) {
  return Val{.atom = {VAL_INT, VAL_REFCOUNT_STATIC, {.i = n}}};
}

#endif
