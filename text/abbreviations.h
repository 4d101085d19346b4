/*
** The abbreviations read as words ("Dr" as "doctor"), a constant table
** generated at build time from data/abbreviations.txt, whose header gives
** the matching rules.
*/
#ifndef CARADEL_TEXT_ABBREVIATIONS_H
#define CARADEL_TEXT_ABBREVIATIONS_H

typedef struct Abbreviation {
  const char *key;   /* ISO-8859-14, without its final full stop */
  const char *words; /* the reading: words separated by single spaces */
  bool needs_dot;    /* matches only with a full stop after the key */
} Abbreviation;

/* In the data file's order, closed by an entry whose key is null. */
extern const Abbreviation kAbbreviations[];

#endif
