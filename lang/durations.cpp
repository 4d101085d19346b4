/*
** Segment durations. Pauses follow the phrase break before them; other
** segments take the phone's mean plus the tree's standard score times its
** deviation, in integer milliseconds until the final division.
*/
#include "lang/durations.h"

#include <charconv>
#include <cstring>

#include "core/cart.h"
#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {

constexpr float kPauseBaseLen = 0.35f; /* "pause_base_len" when unset */

/* A whole text read as a number; false when it is not one. */
bool text_number(const char *text, double *out) {
  if (text == nullptr || *text == '\0') return false;
  const char *end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && p == end;
}

bool value_number(const Val *v, double *out) {
  switch (value_type(v)) {
    case VAL_INT: *out = value_to_int(v); return true;
    case VAL_FLOAT: *out = value_to_float(v); return true;
    case VAL_STRING: return text_number(value_to_text(v), out);
    default: return false;
  }
}

/* The question's answer for the segment's feature value v. */
bool answer(char op, const Val *v, const char *value) {
  double a = 0, b = 0;
  if (op == '<') return value_number(v, &a) && text_number(value, &b) && a < b;
  if (op == '>') return value_number(v, &a) && text_number(value, &b) && a > b;
  if (value_type(v) == VAL_INT) {
    std::int32_t n = 0;
    const char *end = value + std::strlen(value);
    auto [p, ec] = std::from_chars(value, end, n);
    return ec == std::errc() && p == end && value_to_int(v) == n;
  }
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr && std::strcmp(value_to_text(v), value) == 0;
}

const char *segment_name(const Item *segment) {
  const Val *v = item_feature_value(segment, "name");
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr ? value_to_text(v) : "";
}

/* The rule duration of a pause, in seconds. */
float pause_duration(const Item *segment, float base) {
  const Item *prev = previous_item(segment);
  if (prev == nullptr) return 0.05f;
  const char *brk = path_text(prev, "R:SylStructure.parent.parent.R:Phrase.parent.name");
  if (std::strcmp(brk, "BB") != 0) return 0.2f;
  float d = base + 0.05f;
  if (next_item(segment) != nullptr) d += 0.1f;
  return d;
}

}  // namespace

const ZdurStat *zdur_stats_find(const ZdurCart *cart, const char *phone) {
  for (const ZdurStat *s = cart->stats; s->name != ZDUR_END; ++s)
    if (std::strcmp(cart->pool[s->name], phone) == 0) return s;
  return cart->stats;
}

const DurStat *dur_stats_find(const DurStat *stats, const char *phone) {
  for (const DurStat *s = stats; s->name != nullptr; ++s)
    if (std::strcmp(s->name, phone) == 0) return s;
  return stats;
}

std::int16_t zdur_duration(const ZdurCart *cart, const Item *segment) {
  const ZdurStat *stat = zdur_stats_find(cart, segment_name(segment));
  std::uint32_t n = 0;
  while (cart->nodes[n].question != ZDUR_LEAF) {
    const ZdurNode &node = cart->nodes[n];
    const char *question = cart->pool[node.question];
    const bool yes = answer(question[0], path_value(segment, question + 1), cart->pool[node.value]);
    n = yes ? n + 1 : node.data;
  }
  const std::int32_t z = static_cast<std::int16_t>(cart->nodes[n].data);
  const std::int32_t r = z > 0 ? 500 : -500;
  return static_cast<std::int16_t>(stat->mean + (stat->sd * z + r) / 1000);
}

Utterance *duration_func(Utterance *utt) {
  const Val *zv = feature_value(utt->features, "zdur_cart");
  const ZdurCart *zdur = nullptr;
  const Cart *cart = nullptr;
  const DurStat *stats = nullptr;
  if (zv != nullptr) {
    zdur = static_cast<const ZdurCart *>(value_to_zdur_cart(zv));
  } else {
    cart = value_to_cart(feature_value(utt->features, "dur_cart"));
    stats = value_to_dur_stats(feature_value(utt->features, "dur_stats"));
  }
  const float base = feature_float_or(utt->features, "pause_base_len", kPauseBaseLen);
  /* An utterance without segments has nothing to time. */
  const Val *rel = feature_value(utt->relations, "Segment");
  float end = 0.0f;
  for (Item *s = rel != nullptr ? value_to_relation(rel)->head : nullptr; s != nullptr; s = s->next) {
    const char *name = segment_name(s);
    float d;
    if (std::strcmp(name, "pau") == 0) {
      d = pause_duration(s, base);
    } else if (zdur != nullptr) {
      d = static_cast<float>(zdur_duration(zdur, s) / 1000.0);
    } else {
      const DurStat *st = dur_stats_find(stats, name);
      d = value_to_float(classify_item(s, cart)) * st->sd + st->mean;
    }
    end += d;
    put_item_float(s, "end", end);
  }
  return utt;
}
