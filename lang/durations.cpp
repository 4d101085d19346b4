/*
** Segment durations. Pauses follow the phrase break before them; other
** segments take the phone's mean plus the tree's standard score times its
** deviation, in integer milliseconds until the final division.
*/
#include "lang/durations.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "core/cart.h"
#include "core/diag.h"
#include "core/features.h"
#include "core/memory.h"
#include "core/path.h"
#include "core/textutil.h"
#include "core/utterance.h"
#include "core/val.h"
#include "lang/features.h"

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

/* The text of a "name" value; "" when it is none. */
const char *text_of_name(const Val *v) {
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr ? value_to_text(v) : "";
}

const char *segment_name(const Item *segment) { return text_of_name(item_feature_value(segment, "name")); }

/* answer() with the value's readings made once, the value's type read
** once. */
bool answer_read(char op, const Val *v, const char *value, const ZdurReading &read) {
  const int type = value_type(v);
  if (op == '<' || op == '>') {
    double a = 0;
    switch (type) {
      case VAL_INT: a = v->atom.payload.i; break;
      case VAL_FLOAT: a = v->atom.payload.f; break;
      case VAL_STRING:
        if (!text_number(v->atom.payload.s, &a)) return false;
        break;
      default: return false;
    }
    return read.is_number && (op == '<' ? a < read.number : a > read.number);
  }
  if (type == VAL_INT) return read.is_integer && v->atom.payload.i == read.integer;
  if (type != VAL_STRING) return false;
  return v->atom.payload.s != nullptr && texts_equal(v->atom.payload.s, value);
}

/* The tree walks of one call on utterance utt: the pool read once (the
** generator's readings, else at first use), the function of each feature
** name looked up once, the language's phone features kept by phone, items'
** names kept by item, and each question asked, and each item its steps
** reach walked to, at most once per segment. */
class ZdurWalker {
 public:
  ZdurWalker(const ZdurCart *cart, const Utterance *utt)
      : cart_(cart), utt_(utt), phones_(PhoneFeatureCache::begin()) {}

  std::int16_t duration(const Item *segment, const char *name) {
    const ZdurStat *stat = find_stat(name);
    if (++walk_ == 0) {
      std::memset(stamp_, 0, sizeof stamp_);
      std::memset(reach_stamp_, 0, sizeof reach_stamp_);
      walk_ = 1;
    }
    std::uint32_t n = 0;
    const ZdurNode *nodes = cart_->nodes;
    while (nodes[n].question != ZDUR_LEAF) {
      const ZdurNode &node = nodes[n];
      const int q = node.question;
      if (stamp_[q] != walk_) {
        answers_[q] = ask(segment, q);
        stamp_[q] = walk_;
      }
      const bool yes = answer_read(cart_->pool[q][0], answers_[q], cart_->pool[node.value], reading(node.value));
      n = yes ? n + 1 : node.data;
    }
    const std::int32_t z = static_cast<std::int16_t>(nodes[n].data);
    const std::int32_t r = z > 0 ? 500 : -500;
    return static_cast<std::int16_t>(stat->mean + (stat->sd * z + r) / 1000);
  }

 private:
  /* compiled_path_value of question q, the phone features from the cache
  ** and items' names from the call's memo. */
  const Val *ask(const Item *segment, int q) {
    const ZdurSlot &sl = slot(q);
    const CompiledPath &path = sl.path;
    const Item *current = reach(segment, q);
    if (current == nullptr) return missing_value();
    if (utterance_of_item(current) != utt_)
      return compiled_path_answer(current, &path, compiled_path_function(current, &path, nullptr));
    Resolved &r = resolved_[sl.feature != ZDUR_NO_LINK ? sl.feature : q];
    if (!r.done) {
      r.fn = compiled_path_function(current, &path, nullptr);
      r.phone = r.fn != nullptr ? PhoneFeatureCache::feature_of(r.fn) : -1;
      r.name = r.fn == nullptr && std::strcmp(path.text + path.feature, "name") == 0;
      r.done = true;
    }
    if (r.phone == PhoneFeatureCache::kSylVowel) return phones_.answer(current, r.phone);
    if (r.phone >= 0) return phones_.answer_named(current, r.phone, name_of(current));
    if (r.name) {
      const Val *own = name_of(current);
      return own != nullptr ? own : missing_value();
    }
    return compiled_path_answer(current, &path, r.fn);
  }

  /* compiled_path_item of question q for the segment of the walk, through
  ** the item its base reached (kept for the segment). */
  const Item *reach(const Item *segment, int q) {
    if (reach_stamp_[q] == walk_) return reached_[q];
    const ZdurSlot &sl = slot(q);
    const Item *current = sl.base == ZDUR_NO_LINK ? compiled_path_item(segment, &sl.path)
                          : [&]() -> const Item * {
                              const Item *from = reach(segment, sl.base);
                              return from != nullptr ? compiled_path_item_from(from, &sl.path, sl.base_steps) : nullptr;
                            }();
    reach_stamp_[q] = walk_;
    reached_[q] = current;
    return current;
  }

 public:
  /* The item's "name" value (null when absent), kept by its contents for
  ** the call: the tree asks the names and phone features of a segment and
  ** its neighbours many times. Nothing of a call changes a name. */
  const Val *name_of(const Item *item) {
    const ItemContents *c = item->contents;
    NameMemo &m = names_[(reinterpret_cast<std::uintptr_t>(c) >> 4) & (kNameMemo - 1)];
    if (m.contents != c || !m.set) {
      m.contents = c;
      m.name = item_feature_value(item, "name");
      m.set = true;
    }
    return m.name;
  }

 private:

  const ZdurSlot &slot(int i) {
    if (cart_->slots != nullptr) return cart_->slots[i];
    if (own_ == nullptr) own_ = std::make_unique<ZdurSlot[]>(256);
    if (!read_[i]) {
      if (!zdur_read_slot(cart_->pool[i], &own_[i])) fatal_exit();
      read_[i] = 1;
    }
    return own_[i];
  }

  /* The readings of pool string i, the generator's when it made them. */
  const ZdurReading &reading(int i) {
    if (cart_->readings != nullptr) return cart_->readings[i];
    if (own_readings_ == nullptr) own_readings_ = std::make_unique<ZdurReading[]>(256);
    const ZdurSlot &s = slot(i);
    own_readings_[i] = {s.number, s.integer, s.is_number, s.is_integer};
    return own_readings_[i];
  }

  /* zdur_stats_find, by bisection when the generator sorted the names. */
  const ZdurStat *find_stat(const char *phone) const {
    if (cart_->stats_by_name == nullptr) return zdur_stats_find(cart_, phone);
    std::uint32_t lo = 0, hi = cart_->stat_count;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      const ZdurStat *s = &cart_->stats[cart_->stats_by_name[mid]];
      /* The first bytes decide most steps without the call. */
      const char *other = cart_->pool[s->name];
      int c = static_cast<unsigned char>(phone[0]) - static_cast<unsigned char>(other[0]);
      if (c == 0 && phone[0] != '\0') c = std::strcmp(phone + 1, other + 1);
      if (c == 0) return s;
      if (c > 0) lo = mid + 1; else hi = mid;
    }
    return cart_->stats;
  }

  const ZdurCart *cart_;
  const Utterance *utt_;
  PhoneFeatureCache &phones_;
  std::unique_ptr<ZdurSlot[]> own_;
  std::unique_ptr<ZdurReading[]> own_readings_;
  std::uint8_t read_[256] = {};
  /* A question's feature as the call's utterance answers it. */
  struct Resolved {
    FeatureFunction fn;
    int phone;   /* PhoneFeatureCache::feature_of(fn), -1 for none */
    bool name;   /* no function, and the feature is "name" */
    bool done;
  };
  Resolved resolved_[256] = {};
  static constexpr int kNameMemo = 16;
  struct NameMemo {
    const ItemContents *contents;
    const Val *name;
    bool set;
  };
  NameMemo names_[kNameMemo] = {};
  std::uint32_t stamp_[256] = {};
  std::uint32_t reach_stamp_[256] = {};
  /* Read only where their stamps are the walk's: left unset. */
  const Item *reached_[256];
  const Val *answers_[256];
  std::uint32_t walk_ = 0;
};

/* The break name of the phrase of the previous segment's word. */
constexpr const char *kBreakPath = "R:SylStructure.parent.parent.R:Phrase.parent.name";

const CompiledPath &break_path() {
  static const CompiledPath path = [] {
    CompiledPath p{};
    compile_path(kBreakPath, &p);
    return p;
  }();
  return path;
}

/* The rule duration of a pause, in seconds; a null binding reads the break
** by path_text, as first written. */
float pause_duration(const Item *segment, float base, PathBinding *binding) {
  const Item *prev = previous_item(segment);
  if (prev == nullptr) return 0.05f;
  const char *brk = binding != nullptr ? value_to_text(compiled_path_value(prev, &break_path(), binding))
                                       : path_text(prev, kBreakPath);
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
  return ZdurWalker(cart, utterance_of_item(segment)).duration(segment, segment_name(segment));
}

std::int16_t zdur_duration_reference(const ZdurCart *cart, const Item *segment) {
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

namespace {

/* put_item_float(segment, "end", end) without a block of the process heap
** per segment: a float the list alone holds is overwritten, and a first one
** lives on the heap of the segment's feature list, the utterance's (a
** static value, gone with the heap, as the utterance's own relation and item
** values are). */
void put_end(Item *segment, float end) {
  Features *features = segment->contents != nullptr ? segment->contents->features : nullptr;
  Val *old = feature_value(features, "end");
  if (old != nullptr && value_type(old) == VAL_FLOAT && old->atom.refcount == 1) {
    old->atom.payload.f = end;
    return;
  }
  /* Only a first "end" goes on the heap: timing the segment again must not
  ** leave a block there each time. */
  PrivateHeap *heap = features != nullptr ? features->heap : nullptr;
  if (old != nullptr || heap == nullptr) {
    put_item_float(segment, "end", end);
    return;
  }
  auto *v = static_cast<Val *>(heap_alloc(heap, sizeof(Val)));
  *v = Val{};
  v->atom.type = VAL_FLOAT;
  v->atom.refcount = VAL_REFCOUNT_STATIC;
  v->atom.payload.f = end;
  put_feature(features, "end", v);
}

/* duration_func; reference: each question read by path_value and each
** walk by classify_item, as first written. */
Utterance *time_segments(Utterance *utt, bool reference) {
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
  std::optional<ZdurWalker> walker;
  std::optional<CartWalker> cart_walker;
  if (!reference && zdur != nullptr) walker.emplace(zdur, utt);
  if (!reference && zdur == nullptr) cart_walker.emplace(cart);
  PathBinding break_binding{};
  float end = 0.0f;
  for (Item *s = rel != nullptr ? value_to_relation(rel)->head : nullptr; s != nullptr; s = s->next) {
    const char *name = walker ? text_of_name(walker->name_of(s)) : segment_name(s);
    float d;
    if (name[0] == 'p' && std::strcmp(name, "pau") == 0) {
      d = pause_duration(s, base, reference ? nullptr : &break_binding);
    } else if (zdur != nullptr) {
      const std::int16_t ms = reference ? zdur_duration_reference(zdur, s) : walker->duration(s, name);
      d = static_cast<float>(ms / 1000.0);
    } else {
      const DurStat *st = dur_stats_find(stats, name);
      const Val *z = reference ? classify_item(s, cart) : cart_walker->classify(s);
      d = value_to_float(z) * st->sd + st->mean;
    }
    end += d;
    put_end(s, end);
  }
  return utt;
}

}  // namespace

Utterance *duration_func(Utterance *utt) { return time_segments(utt, false); }

Utterance *duration_func_reference(Utterance *utt) { return time_segments(utt, true); }
