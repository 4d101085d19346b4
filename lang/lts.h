/*
** Letter-to-sound rules: a word the lexicon does not hold is framed by "#",
** rewritten by the spelling, stress and phone passes in turn, and the phone
** string split into tokens.
*/
#ifndef CARADEL_LANG_LTS_H
#define CARADEL_LANG_LTS_H

#include <cstddef>

#include "core/rewrite.h"
#include "voice_cy_caradel.h"

/* Generated from data/rules/spelling.txt, stress.txt and phones.txt. */
extern const RewriteRule spelling_rules[];
extern const RewriteRule stress_rules[];
extern const RewriteRule phone_rules[];
/* The same tables grouped by first byte: what the sequence applies. */
extern const RewriteIndex spelling_rules_index;
extern const RewriteIndex stress_rules_index;
extern const RewriteIndex phone_rules_index;

/* What each pass wrote, for tracing; every field is an alloc_zeroed block. */
typedef struct LtsTrace {
  char *spelled;   /* the framed word after the spelling pass */
  char *stressed;  /* after the stress pass */
  char *phones;    /* after the phone pass: "|"-separated phone names */
} LtsTrace;

/* The rule pronunciation of `word` (ISO-8859-14, any bytes; null reads as
** ""): a new list of string values, one per phone token, with "-" where the
** rules put a hyphen and "1" on the stressed vowels; null when the rules
** give nothing. Syllables are not divided yet. When trace is not null it
** receives the three pass outputs, which the caller releases with
** lts_trace_release. */
Val *lts_word_tokens(const char *word, LtsTrace *trace);

void lts_trace_release(LtsTrace *trace);

/* A caller's working room for lts_word_phones, kept between words so that
** a word allocates only when it needs more room than any before. Zero it
** before first use; release it with lts_scratch_release. */
typedef struct LtsScratch {
  char *framed; /* "#" + word + "#" */
  std::size_t framed_capacity;
  RewriteBuffer pass[2]; /* the passes write to each in turn */
} LtsScratch;

/* The phone pass output of `word` (null reads as ""), as trace->phones of
** lts_word_tokens has it: NUL-terminated, in scratch until its next use;
** its length in *length unless that is null. */
const char *lts_word_phones(const char *word, LtsScratch *scratch, std::size_t *length);

void lts_scratch_release(LtsScratch *scratch);

#endif
