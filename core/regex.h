/*
** Regular expressions: constant compiled patterns (node programs made at
** build time) and the backtracking matcher that tests a text against them.
*/
#ifndef CARADEL_CORE_REGEX_H
#define CARADEL_CORE_REGEX_H

#include <cstdint>

/* First byte of every program. */
#define REGEX_MAGIC 0x9C

/* Node kinds. A node is the kind byte, a big-endian 16-bit distance to the
** next node (0: none; subtracted for REGEX_BACK, added otherwise) and an
** operand: a NUL-terminated byte string for EXACTLY, ANYOF and ANYBUT, the
** one repeated node for STAR and PLUS, nothing for the others. */
enum {
  REGEX_END = 0,       /* success */
  REGEX_BOL = 1,       /* cursor at the start of the text */
  REGEX_EOL = 2,       /* cursor at the end of the text */
  REGEX_ANY = 3,       /* one byte */
  REGEX_ANYOF = 4,     /* one byte of the operand */
  REGEX_ANYBUT = 5,    /* one byte not in the operand */
  REGEX_BRANCH = 6,    /* one alternative: the nodes after this one */
  REGEX_BACK = 7,      /* links back to an earlier node */
  REGEX_EXACTLY = 8,   /* the operand, byte for byte */
  REGEX_NOTHING = 9,   /* the empty string */
  REGEX_STAR = 10,     /* zero or more of the operand node */
  REGEX_PLUS = 11,     /* one or more of the operand node */
  REGEX_WORDA = 12,    /* start of a word */
  REGEX_WORDZ = 13,    /* end of a word */
  REGEX_OPEN = 20,     /* OPEN + n, n 1..9: capture group n starts */
  REGEX_CLOSE = 30     /* CLOSE + n, n 1..9: capture group n ends */
};

/* Size of a node without its operand. */
#define REGEX_NODE_HEADER 3

/* Capture slots: 0 is the whole match, 1..9 the groups. */
#define REGEX_SLOTS 10

/* One compiled pattern; constant and shared by every caller. */
struct Regex {
  std::uint8_t first_byte;      /* if not 0, every match starts with this byte */
  std::uint8_t anchored;        /* 1: a match can only start at the text's start */
  const char *must;             /* a literal every match contains, or null */
  std::int32_t must_length;     /* bytes of `must` compared */
  std::int32_t program_size;    /* bytes of `program` */
  const std::uint8_t *program;  /* REGEX_MAGIC, then the nodes */
};

/* The result of a successful search. Positions point into the searched text;
** unset slots are null. */
struct RegexMatch {
  const char *start[REGEX_SLOTS];
  const char *end[REGEX_SLOTS];
  const char *cursor; /* where matching stands */
  const char *text;   /* start of the searched text */
};

/* Searches `text` (NUL-terminated ISO-8859-14 bytes) for the first match of
** `regex`. Returns a new RegexMatch that the caller owns and releases with
** free_block, or null when there is no match. A missing regex or text, or a
** damaged program, writes "regexp failure: ...\n" and ends the process. A
** match that would nest the matcher more than REGEX_MAX_DEPTH deep (a group
** repeated more than about 1600 times, as in a 3 kB "a.b.c..." token) is
** not found: the try gives up rather than exhausting the stack. */
RegexMatch *regex_exec(const Regex *regex, const char *text);

/* 1 if regex_exec finds a match of `regex` in `text`, else 0; nothing is
** kept. A null regex gives 0 without a search; a null text ends the process
** as in regex_exec. */
int regex_matches(const Regex *regex, const char *text);

/* Recursion bound of the matcher (see regex_exec): about 100 bytes of stack
** a level, three levels a repetition of a group. */
#define REGEX_MAX_DEPTH 5000

#endif
