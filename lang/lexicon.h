/*
** Pronunciation lexicons: the entry tables built from data/lexicon/, their
** headword indexes, the lookup of a word's pronunciation, and the voice
** lexicon object.
*/
#ifndef CARADEL_LANG_LEXICON_H
#define CARADEL_LANG_LEXICON_H

#include "voice_cy_caradel.h"

/* LexString, the layout of an entry table, and Lexicon, the voice lexicon
** object, are public: voice_cy_caradel.h. */

/* The headword index of a generated table: entry n (from 0, table order)
** starts at table[starts[n]]; sorted lists the entry numbers by stored
** headword without its part of speech, bytewise, ties in table order.
** hash (hash_mask + 1 slots; null in an index made elsewhere) holds each
** distinct headword's first place in sorted, plus 1, at the slot of its
** FNV-1a hash and probed linearly; 0 is an empty slot. */
typedef struct LexIndex {
  LexString *table;
  const unsigned *starts;
  const unsigned *sorted;
  unsigned count;
  const unsigned *hash;
  unsigned hash_mask;
} LexIndex;

/* The language lexicon, consulted for every word before the rules. The
** generator writes it as texts and offsets, which the loader need not
** relocate (52,000 pointers); its entries are filled in from them when the
** library is loaded and never written after. */
extern LexString *const lex_language_table;
/* The entries of the voice lexicon. */
extern LexString lex_voice_table[];
/* Their indexes, generated with them. */
extern const LexIndex lex_language_index;
extern const LexIndex lex_voice_index;
/* The voice lexicon object: static data, never freed. */
extern const Lexicon lex_voice_lexicon;

/* The pronunciation of `word` (ISO-8859-14, compared byte for byte) in
** `table`, as a new list of string values, one per token in stored order;
** the caller deletes it. A token of phone_token_atoms (lang/phoneset.h) is
** that static value, any other a new copy. Only the first character of
** `pos` counts; null or "" means "0", which accepts every entry. The first
** matching entry wins.
** Returns null when nothing matches (an entry without tokens reads the
** same), also for a null table or word. A generated table is searched
** through its index (by the hash of its headwords generated with it), any
** other table entry by entry. Reports nothing. */
Val *lex_lookup(LexString *table, const char *word, const char *pos);

/* Fills the n slots of a generated table from its texts: slot k points at
** texts + slots[k] - 1, or is null for slots[k] == 0. Returns true (the
** generated file keeps it in a static, so it runs when loaded). */
bool lex_fill_table(const char **table, const char *texts, const unsigned *slots, unsigned n);

/* lex_lookup by reading every entry, index or not: the reference the
** index must agree with, and the measure of what it saves. */
Val *lex_lookup_scan(LexString *table, const char *word, const char *pos);

/* lex_lookup through `index` (of any table, e.g. one built at run time);
** null for a null index or word. */
Val *lex_lookup_indexed(const LexIndex *index, const char *word, const char *pos);

/* The number (from 0, table order) of the entry lex_lookup answers with,
** or -1 when it answers null. */
int lex_entry_number(LexString *table, const char *word, const char *pos);

/* --- where the generated entries come from (tools and tests only) --- */

/* How many stressed vowels an entry must carry: its block's "stress". */
typedef enum LexStress { LEX_STRESS_ONE, LEX_STRESS_NONE, LEX_STRESS_COMPOUND } LexStress;

/* One generated entry's origin. A derived mutated form names the entry it
** comes from: its file and line, its headword and the mutation (1 soft,
** 2 nasal, 3 aspirate, as MUTATION_SOFT..); a derived form with a clitic
** ("dileu'r") names the word it is written on, with mutation 0; a listed
** entry has no radical and mutation 0. */
typedef struct LexEntryInfo {
  const char *source;   /* "manual", "freq", "names", "cmu", "mutation" or "contraction" */
  LexStress stress;
  const char *file;     /* the data file's name, e.g. "freq.txt" */
  int line;
  const char *radical;  /* ISO-8859-14 headword, or null */
  int mutation;
  /* An entry (listed or derived) whose headword a derived form would take
  ** too: it keeps that form out, so it may say what the rules say ("bar"
  ** against the soft form of "par"). */
  bool guards;
} LexEntryInfo;

/* One per entry of lex_language_table and lex_voice_table, in table order.
** They live in the library caradel_lang_lexinfo, which the tools and tests
** link and the plug-in does not. */
extern const LexEntryInfo lex_language_info[];
extern const LexEntryInfo lex_voice_info[];

#endif
