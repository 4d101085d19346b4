/*
** Rewrite-rule engine: rewrites a string by an ordered table of rules, each a
** target with a left and a right context and the text it is rewritten to.
*/
#ifndef CARADEL_CORE_REWRITE_H
#define CARADEL_CORE_REWRITE_H

#include <cstddef>
#include <cstdint>

/* A context item: its alternative strings (ISO-8859-14, non-empty), closed by
** a null pointer. An item whose first alternative is exactly "*" or "+" is an
** operator on the item before it: that item may stand there zero or more
** ("*") or one or more ("+") times. An operator never stands first in a
** context; elsewhere "*" and "+" are ordinary alternatives. */
typedef const char *const *RewriteItem;

/* A context: its items in reading order, closed by a null pointer. In a left
** context the item next to the target is the last one. */
typedef const RewriteItem *RewriteContext;

/* One rule. A table is an array of rules closed by a rule whose left context
** is null; an empty context is a pointer to a lone null item. */
typedef struct RewriteRule {
  RewriteContext left;  /* null only in the closing rule */
  const char *target;   /* non-empty; must stand at the position */
  RewriteContext right;
  const char *output;   /* appended when the rule fires; may be "" */
} RewriteRule;

/* What the rule generator knows of a rule ahead of time, so that applying
** it takes no string lengths. */
typedef struct RewriteRuleFacts {
  unsigned short target_length;
  unsigned short left_longest, right_longest;  /* each context's longest alternative */
  const unsigned short *const *left_lengths;   /* per item: its alternatives' lengths */
  const unsigned short *const *right_lengths;
} RewriteRuleFacts;

/* A DFA over the input that tells at each position which of a table's
** left (or right) contexts match there, one bit per context: read forwards
** from the input's start, the state after input[0..p) has bit c when some
** suffix of input[0..p) is in left context c's language; read backwards
** from its end, the state after input[q..n) has bit c when some prefix of
** input[q..n) is in right context c's. State 0 is the start. */
typedef struct RewriteDfa {
  const unsigned char *byte_class; /* 256 entries: each byte's class */
  const unsigned short *next;      /* [state * classes + class] */
  const std::uint64_t *accepts;    /* [state * words + c / 64], bit c % 64 */
  unsigned short classes, words, states;
} RewriteDfa;

/* A rule as the automata apply it: its number in the table, its target's
** length, its output and its contexts' numbers. */
typedef struct RewriteCandidate {
  const char *output;
  unsigned short output_length, target_length;
  unsigned short rule;
  unsigned short left, right;
} RewriteCandidate;

/* A distinct target of the table with the rules that have it, in table
** order: candidates[first] up to the next target's first. */
typedef struct RewriteTarget {
  const char *bytes;
  unsigned short length; /* at least 1 */
  unsigned short first;
} RewriteTarget;

/* The context automata of a generated table: one DFA for all left
** contexts, one for all right ones; the distinct targets beginning with a
** byte b, targets[target_first[b]] up to targets[target_first[b + 1]],
** followed by a closing target whose `first` is the candidate count. */
typedef struct RewriteAutomata {
  RewriteDfa left, right;
  const unsigned short *target_first; /* 257 entries */
  const RewriteTarget *targets;
  const RewriteCandidate *candidates;
} RewriteAutomata;

/* A generated table with its rules grouped by the first byte of their
** target: the rules that can stand at a byte b are order[first[b]] up to
** order[first[b + 1]], rule numbers in table order. With `automata` each
** rule's contexts are two bit tests; without, sweeps of the input. */
typedef struct RewriteIndex {
  const RewriteRule *rules;
  const RewriteRuleFacts *facts; /* one per rule */
  const unsigned short *first;   /* 257 entries */
  const unsigned short *order;
  const RewriteAutomata *automata; /* or null */
} RewriteIndex;

/* Rewrites `input` (ISO-8859-14, null reads as "") by `rules` (null reads as
** an empty table). At each position the first rule in table order whose
** target stands there and whose contexts match the input around it fires:
** its output is appended and the position moves past the target. Where no
** rule fires the byte is dropped. Contexts always look at the input, never
** at the output; a right context may reach the end of the input, a left one
** its start. Returns the output in a new alloc_zeroed block, NUL-terminated,
** which the caller releases with free_block; never null. Running out of
** memory is a fatal exit. A rule with an empty target never fires.
** Time: one context test costs the bytes it sweeps times its items and
** alternatives, never more (no exponential cases); a context with "*" or "+"
** may sweep the whole rest of the input, so a pass over n bytes costs at
** worst O(n^2) per rule (times its items and alternatives). Nothing is
** allocated but the output and, for a context with many items or
** alternatives hundreds of bytes long, a scratch block. */
char *rewrite_rules_apply(const char *input, const RewriteRule *rules);

/* As rewrite_rules_apply(input, index->rules), with the same result, trying
** only the rules whose target begins with the byte at each position. A null
** index reads as an empty table. With automata a pass over n bytes costs
** O(n) plus the candidates tried, and takes no memory beyond the output
** but, for an input of more than a few hundred bytes, 2 bytes a position. */
char *rewrite_index_apply(const char *input, const RewriteIndex *index);

/* A caller's output buffer, kept between passes and words so that a pass
** allocates only when a word needs more room than any before. Zero it
** before first use; release it with rewrite_buffer_release. `scratch` is the
** engine's own working room. */
typedef struct RewriteBuffer {
  char *bytes;           /* the output, NUL-terminated; null before first use */
  std::size_t length;
  std::size_t capacity;  /* bytes of text before the room for the NUL */
  void *scratch;
  std::size_t scratch_capacity;
} RewriteBuffer;

/* As rewrite_index_apply over `length` bytes of `input` (any byte values;
** null reads as empty), the output replacing the buffer's contents. The
** automata's working room is the buffer's scratch. */
void rewrite_index_apply_into(const char *input, std::size_t length, const RewriteIndex *index,
                              RewriteBuffer *out);

void rewrite_buffer_release(RewriteBuffer *buffer);

/* As rewrite_rules_apply over `length` bytes of `input`, which may hold any
** byte values (a NUL matches no rule and is dropped). Stores the output's
** length in *out_length unless it is null. */
char *rewrite_rules_apply_bytes(const char *input, std::size_t length, const RewriteRule *rules,
                                std::size_t *out_length);

/* 1 when `context` matches `input` (`length` bytes) leftwards from `position`
** (left = 1) or rightwards from it (left = 0), else 0. An empty or null
** context matches. `position` beyond `length` never matches. The engine's
** own test, exposed for table checks. */
int rewrite_context_matches(RewriteContext context, int left, const char *input, std::size_t length,
                            std::size_t position);

#endif
