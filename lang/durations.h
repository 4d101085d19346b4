/*
** Segment durations: every segment's end time from a compact regression
** tree over the phone's duration statistics, pauses by rule, and a fallback
** through a host-supplied tree and statistics.
*/
#ifndef CARADEL_LANG_DURATIONS_H
#define CARADEL_LANG_DURATIONS_H

#include <charconv>
#include <cstdint>

#include "core/path.h"
#include "voice_cy_caradel.h"

#define ZDUR_POOL_SLOT 64   /* bytes per string-pool slot */
#define ZDUR_END 255        /* a statistics name index that ends the table */
#define ZDUR_LEAF 255       /* a node question index that marks a leaf */

/* 6 bytes: the phone's name as a pool index, a zero byte, the mean and the
** standard deviation in milliseconds. */
typedef struct ZdurStat {
  std::uint8_t name;
  std::uint8_t zero;
  std::uint16_t mean;
  std::int16_t sd;
} ZdurStat;

/* 4 bytes: question and value as pool indices; `data` is the node for "no"
** in a question, the signed standard score x 1000 in a leaf. */
typedef struct ZdurNode {
  std::uint8_t question;
  std::uint8_t value;
  std::uint16_t data;
} ZdurNode;

static_assert(sizeof(ZdurStat) == 6 && sizeof(ZdurNode) == 4, "compact duration records");

/* A pool string read once, both ways a node may use it: as a question, the
** path after its operator; as a question's value, a number and an integer. */
/* The generator also links each question to others of the tree: `base` is
** a question whose steps begin this one's (its first base_steps steps, so
** the item they reach is walked once a segment), `feature` the first
** question asking the same feature name (looked up once a call).
** ZDUR_NO_LINK: none, the question stands alone. */
#define ZDUR_NO_LINK 255

typedef struct ZdurSlot {
  CompiledPath path;
  double number;          /* when is_number: the whole text read as a double */
  std::int32_t integer;   /* when is_integer: read as a 32-bit integer */
  std::uint8_t is_number;
  std::uint8_t is_integer;
  std::uint8_t base = ZDUR_NO_LINK;
  std::uint8_t base_steps = 0;
  std::uint8_t feature = ZDUR_NO_LINK;
} ZdurSlot;

/* A pool string's readings as a question's value alone, 16 bytes: what a
** tree walk compares with at every node. */
typedef struct ZdurReading {
  double number;
  std::int32_t integer;
  std::uint8_t is_number;
  std::uint8_t is_integer;
} ZdurReading;

/* A question is an operator ("<", ">", anything else equality) followed by
** a feature path evaluated on the segment. The last three fields are the
** generator's readings of the tables; a tree without them (null) is read at
** first use within each call. */
typedef struct ZdurCart {
  const ZdurStat *stats;                  /* ends with a record named ZDUR_END */
  const char (*pool)[ZDUR_POOL_SLOT];     /* zero-terminated strings */
  const ZdurNode *nodes;                  /* node 0 the root; yes is the next node */
  std::uint32_t node_count;
  std::uint32_t pool_count;
  const ZdurSlot *slots = nullptr;        /* one per pool string, or null */
  const std::uint8_t *stats_by_name = nullptr; /* records in byte order of unique names, or null */
  std::uint32_t stat_count = 0;           /* entries of stats_by_name */
  const ZdurReading *readings = nullptr;  /* one per pool string (as slots), or null */
} ZdurCart;

/* Reads the pool string text into out; false when the path after the
** operator is too long to be one. Shared with the table generator. */
inline bool zdur_read_slot(const char *text, ZdurSlot *out) {
  int n = 0;
  while (text[n] != '\0') ++n;
  double number = 0;
  auto [p, ec] = std::from_chars(text, text + n, number);
  out->is_number = n > 0 && ec == std::errc() && p == text + n;
  out->number = out->is_number ? number : 0;
  std::int32_t integer = 0;
  auto [q, ec2] = std::from_chars(text, text + n, integer);
  out->is_integer = ec2 == std::errc() && q == text + n;
  out->integer = out->is_integer ? integer : 0;
  out->base = ZDUR_NO_LINK;
  out->base_steps = 0;
  out->feature = ZDUR_NO_LINK;
  /* The path starts after the operator; an empty text keeps an empty path. */
  return compile_path(n > 0 ? text + 1 : text, &out->path);
}

/* The voice's tables, generated from data/durations.txt. */
extern const ZdurCart zdur_cart_welsh;

/* The record of `phone` (byte for byte), else the first record. */
const ZdurStat *zdur_stats_find(const ZdurCart *cart, const char *phone);
const DurStat *dur_stats_find(const DurStat *stats, const char *phone);

/* The segment's duration in milliseconds from the tree: mean + (sd x z +
** r) / 1000, r = 500 when z > 0 else -500, in 32-bit integers; no lower
** bound. */
std::int16_t zdur_duration(const ZdurCart *cart, const Item *segment);

/* zdur_duration as it was first written, each question's path read by
** path_value on every node: the reference the tests compare with. */
std::int16_t zdur_duration_reference(const ZdurCart *cart, const Item *segment);

/* The published utterance function: sets the float "end" (seconds, summed
** from the start) on every segment of "Segment" and returns utt. */
Utterance *duration_func(Utterance *utt);

/* duration_func as first written: every path read by path_value, the
** fallback tree by classify_item. The reference of the tests. */
Utterance *duration_func_reference(Utterance *utt);

#endif
