/*
** Segment durations: every segment's end time from a compact regression
** tree over the phone's duration statistics, pauses by rule, and a fallback
** through a host-supplied tree and statistics.
*/
#ifndef CARADEL_LANG_DURATIONS_H
#define CARADEL_LANG_DURATIONS_H

#include <cstdint>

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

/* A question is an operator ("<", ">", anything else equality) followed by
** a feature path evaluated on the segment. */
typedef struct ZdurCart {
  const ZdurStat *stats;                  /* ends with a record named ZDUR_END */
  const char (*pool)[ZDUR_POOL_SLOT];     /* zero-terminated strings */
  const ZdurNode *nodes;                  /* node 0 the root; yes is the next node */
  std::uint32_t node_count;
  std::uint32_t pool_count;
} ZdurCart;

/* The voice's tables, generated from data/durations.txt. */
extern const ZdurCart zdur_cart_welsh;

/* The record of `phone` (byte for byte), else the first record. */
const ZdurStat *zdur_stats_find(const ZdurCart *cart, const char *phone);
const DurStat *dur_stats_find(const DurStat *stats, const char *phone);

/* The segment's duration in milliseconds from the tree: mean + (sd x z +
** r) / 1000, r = 500 when z > 0 else -500, in 32-bit integers; no lower
** bound. */
std::int16_t zdur_duration(const ZdurCart *cart, const Item *segment);

/* The published utterance function: sets the float "end" (seconds, summed
** from the start) on every segment of "Segment" and returns utt. */
Utterance *duration_func(Utterance *utt);

#endif
