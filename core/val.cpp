/*
** Values: constructors, readers, lists, comparison and holder counts of the
** tagged Val, and the static constant atoms.
*/
#include "core/val.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/diag.h"
#include "core/memory.h"

/* The first 16-bit unit decides: odd is an atom's type, even is the low half
** of a cell's head pointer. Read through memcpy so either view is defined. */
static std::int16_t first_unit(const Val *v) {
  std::int16_t unit;
  std::memcpy(&unit, v, sizeof unit);
  return unit;
}

int is_cell(const Val *v) { return v != nullptr && (first_unit(v) & 1) == 0; }

static bool is_atom(const Val *v) { return v != nullptr && (first_unit(v) & 1) != 0; }

static bool is_static(const Val *v) { return v->atom.refcount == VAL_REFCOUNT_STATIC; }

int value_type(const Val *v) { return is_atom(v) ? v->atom.type : 0; }

/* --- constructors --- */

static Val *new_atom(int type_id) {
  Val *v = static_cast<Val *>(alloc_zeroed(sizeof(Val)));
  v->atom.type = static_cast<std::int16_t>(type_id);
  return v;
}

Val *make_int_value(std::int32_t n) {
  Val *v = new_atom(VAL_INT);
  v->atom.payload.i = n;
  return v;
}

Val *make_float_value(float x) {
  Val *v = new_atom(VAL_FLOAT);
  v->atom.payload.f = x;
  return v;
}

Val *make_string_value(const char *text) {
  Val *v = new_atom(VAL_STRING);
  v->atom.payload.s = duplicate_text(text);
  return v;
}

Val *make_object_value(int type_id, void *object) {
  Val *v = new_atom(type_id);
  v->atom.payload.p = object;
  return v;
}

/* Function pointers travel in the payload's pointer slot. */
template <typename Fn>
static void *fn_ptr(Fn fn) {
  return reinterpret_cast<void *>(fn);
}

Val *make_uttfunc_value(UttFunc fn) { return make_object_value(VAL_UTTFUNC, fn_ptr(fn)); }
Val *make_ffunc_value(FeatureFunction fn) { return make_object_value(VAL_FFUNC, fn_ptr(fn)); }
Val *make_phoneset_value(const void *ps) {
  return make_object_value(VAL_PHONESET, const_cast<void *>(ps));
}
Val *make_lexicon_value(const void *lex) {
  return make_object_value(VAL_LEXICON, const_cast<void *>(lex));
}
Val *make_diphonedb_value(void *db) { return make_object_value(VAL_DIPHONEDB, db); }
Val *make_userdata_value(void *data) { return make_object_value(VAL_USERDATA, data); }
Val *make_itemfunc_value(ItemFunc fn) { return make_object_value(VAL_ITEMFUNC, fn_ptr(fn)); }
Val *make_xsampafunc_value(XsampaFunc fn) {
  return make_object_value(VAL_XSAMPAFUNC, fn_ptr(fn));
}
Val *make_zdur_cart_value(const void *cart) {
  return make_object_value(VAL_ZDUR_CART, const_cast<void *>(cart));
}

Val *make_cell(Val *head, Val *tail) {
  Val *c = static_cast<Val *>(alloc_zeroed(sizeof(Val)));
  c->cell.head = hold_value(head);
  c->cell.tail = hold_value(tail);
  return c;
}

/* --- reading atoms --- */

/* Leading white space as the C library's isspace sees it in the C locale. */
static const char *skip_space(const char *s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  return s;
}

/* Decimal integer prefix: white space, optional sign, digits. Saturates at
** the 32-bit range; no digits gives 0. */
static std::int32_t text_to_int(const char *s) {
  if (s == nullptr) return 0;
  s = skip_space(s);
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  std::int64_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    if (n > (std::int64_t{1} << 31)) n = std::int64_t{1} << 31; /* saturate */
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(n);
}

/* Decimal floating-point prefix (digits, point, exponent; no hex, inf or
** nan), correctly rounded to 32 bits and independent of the locale. */
static float text_to_float(const char *s) {
  if (s == nullptr) return 0.0f;
  s = skip_space(s);
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  const char *end = s + std::strlen(s);
  /* from_chars would also take "inf" and "nan"; only digits or a point
  ** followed by a digit start a number here. */
  if (!((*s >= '0' && *s <= '9') || (*s == '.' && s[1] >= '0' && s[1] <= '9'))) return 0.0f;
  float f = 0.0f;
  auto r = std::from_chars(s, end, f, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    double d = 0.0;
    auto rd = std::from_chars(s, end, d, std::chars_format::general);
    if (rd.ec == std::errc::result_out_of_range) {
      /* Beyond double too: the exponent's sign says whether it is huge or tiny. */
      const char *e = std::strpbrk(s, "eE");
      d = (e != nullptr && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    f = static_cast<float>(d);
  } else if (r.ec != std::errc()) {
    f = 0.0f;
  }
  return negative ? -f : f;
}

/* Truncation toward zero, clamped so that NaN and out-of-range floats do not
** reach an undefined conversion. */
static std::int32_t float_to_int(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (x < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

std::int32_t value_to_int(const Val *v) {
  switch (value_type(v)) {
    case VAL_INT: return v->atom.payload.i;
    case VAL_FLOAT: return float_to_int(v->atom.payload.f);
    case VAL_STRING: return text_to_int(v->atom.payload.s);
    default: fatal_exit();
  }
}

float value_to_float(const Val *v) {
  switch (value_type(v)) {
    case VAL_INT: return static_cast<float>(v->atom.payload.i);
    case VAL_FLOAT: return v->atom.payload.f;
    case VAL_STRING: return text_to_float(v->atom.payload.s);
    default: fatal_exit();
  }
}

const char *value_to_text(const Val *v) {
  if (value_type(v) != VAL_STRING) fatal_exit();
  return v->atom.payload.s;
}

void *value_to_object(const Val *v, int type_id) {
  if (!is_atom(v) || v->atom.type != type_id) {
    log_error("VAL: tried to access %s in %d type val\n", val_type_name(type_id),
              v == nullptr ? -1 : static_cast<int>(first_unit(v)));
    fatal_exit();
  }
  return v->atom.payload.p;
}

void *value_to_userdata(const Val *v) { return value_to_object(v, VAL_USERDATA); }
Relation *value_to_relation(const Val *v) {
  return static_cast<Relation *>(value_to_object(v, VAL_RELATION));
}
Cart *value_to_cart(const Val *v) { return static_cast<Cart *>(value_to_object(v, VAL_CART)); }
const void *value_to_phoneset(const Val *v) { return value_to_object(v, VAL_PHONESET); }
const DurStat *value_to_dur_stats(const Val *v) {
  return static_cast<const DurStat *>(value_to_object(v, VAL_DUR_STATS));
}
void *value_to_diphonedb(const Val *v) { return value_to_object(v, VAL_DIPHONEDB); }
const void *value_to_zdur_cart(const Val *v) { return value_to_object(v, VAL_ZDUR_CART); }
const void *value_to_lexicon(const Val *v) { return value_to_object(v, VAL_LEXICON); }
Item *value_to_item(const Val *v) { return static_cast<Item *>(value_to_object(v, VAL_ITEM)); }
Utterance *value_to_utterance(const Val *v) {
  return static_cast<Utterance *>(value_to_object(v, VAL_UTTERANCE));
}
FeatureFunction value_to_ffunc(const Val *v) {
  return reinterpret_cast<FeatureFunction>(value_to_object(v, VAL_FFUNC));
}
UttFunc value_to_uttfunc(const Val *v) {
  return reinterpret_cast<UttFunc>(value_to_object(v, VAL_UTTFUNC));
}
ItemFunc value_to_itemfunc(const Val *v) {
  return reinterpret_cast<ItemFunc>(value_to_object(v, VAL_ITEMFUNC));
}
XsampaFunc value_to_xsampafunc(const Val *v) {
  return reinterpret_cast<XsampaFunc>(value_to_object(v, VAL_XSAMPAFUNC));
}

/* --- lists --- */

static Val *checked_cell(const Val *c) {
  if (!is_cell(c)) fatal_exit();
  return const_cast<Val *>(c);
}

Val *cell_head(const Val *c) { return checked_cell(c)->cell.head; }
Val *cell_tail(const Val *c) { return checked_cell(c)->cell.tail; }

void set_cell_head(Val *c, Val *v) {
  checked_cell(c);
  if (c->cell.head != nullptr) drop_hold(c->cell.head);
  c->cell.head = hold_value(v);
}

void set_cell_tail(Val *c, Val *v) {
  checked_cell(c);
  if (c->cell.tail != nullptr) drop_hold(c->cell.tail);
  c->cell.tail = hold_value(v);
}

Val *list_join(Val *a, Val *b) {
  if (a == nullptr) return b;
  Val *last = checked_cell(a);
  while (last->cell.tail != nullptr) last = checked_cell(last->cell.tail);
  last->cell.tail = b;
  return a;
}

Val *list_reversed(Val *list) {
  Val *reversed = nullptr;
  while (list != nullptr) {
    Val *cell = checked_cell(list);
    list = cell->cell.tail;
    cell->cell.tail = reversed;
    reversed = cell;
  }
  return reversed;
}

int list_has(const Val *list, const Val *v) {
  for (; list != nullptr; list = checked_cell(list)->cell.tail)
    if (values_equal(checked_cell(list)->cell.head, v)) return 1;
  return 0;
}

int list_length(const Val *list) {
  int n = 0;
  for (; list != nullptr; list = checked_cell(list)->cell.tail) ++n;
  return n;
}

/* --- comparison --- */

static bool is_scalar(const Val *v) {
  int t = value_type(v);
  return t == VAL_INT || t == VAL_FLOAT || t == VAL_STRING;
}

int values_equal(const Val *a, const Val *b) {
  for (;;) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    if (is_cell(a) != is_cell(b)) return 0;
    if (!is_cell(a)) break;
    /* Heads recursively, tails by iteration: long lists need no deep stack. */
    if (!values_equal(a->cell.head, b->cell.head)) return 0;
    a = a->cell.tail;
    b = b->cell.tail;
  }
  if (a->atom.type == b->atom.type) {
    switch (a->atom.type) {
      case VAL_INT: return a->atom.payload.i == b->atom.payload.i;
      case VAL_FLOAT: return a->atom.payload.f == b->atom.payload.f;
      case VAL_STRING: {
        const char *x = a->atom.payload.s, *y = b->atom.payload.s;
        if (x == nullptr || y == nullptr) return x == y;
        return std::strcmp(x, y) == 0;
      }
      default: return a->atom.payload.p == b->atom.payload.p;
    }
  }
  if (is_scalar(a) && is_scalar(b)) return value_to_float(a) == value_to_float(b);
  return 0;
}

static void check_ordered_operands(const Val *a, const Val *b) {
  if (!is_scalar(a) || !is_scalar(b)) fatal_exit();
}

int value_below(const Val *a, const Val *b) {
  check_ordered_operands(a, b);
  return value_to_float(a) < value_to_float(b);
}

int value_above(const Val *a, const Val *b) {
  check_ordered_operands(a, b);
  return value_to_float(a) > value_to_float(b);
}

/* --- ownership --- */

Val *hold_value(Val *v) {
  if (is_atom(v) && !is_static(v)) ++v->atom.refcount;
  return v;
}

int drop_hold(Val *v) {
  if (!is_atom(v)) return 0;
  if (is_static(v)) return -1;
  if (v->atom.refcount == 0) return 0;
  return --v->atom.refcount;
}

static void free_atom(Val *v) {
  if (v->atom.type == VAL_STRING) {
    free_block(v->atom.payload.s);
  } else if (v->atom.type != VAL_INT && v->atom.type != VAL_FLOAT) {
    const ValTypeInfo *info = val_type_info(v->atom.type);
    if (info != nullptr && info->delete_fn != nullptr) info->delete_fn(v->atom.payload.p);
  }
  free_block(v);
}

void delete_value(Val *v) {
  /* A list is deleted head first, then tail; walking the tails in a loop
  ** does the same without recursion on the list's length. */
  while (is_cell(v)) {
    Val *tail = v->cell.tail;
    delete_value(v->cell.head);
    free_block(v);
    v = tail;
  }
  if (v != nullptr && drop_hold(v) == 0) free_atom(v);
}

/* --- static constants --- */

namespace {
constexpr int kSmallCount = 20;

constexpr Val kSmallInts[kSmallCount] = {
    static_int_atom(0),  static_int_atom(1),  static_int_atom(2),  static_int_atom(3),
    static_int_atom(4),  static_int_atom(5),  static_int_atom(6),  static_int_atom(7),
    static_int_atom(8),  static_int_atom(9),  static_int_atom(10), static_int_atom(11),
    static_int_atom(12), static_int_atom(13), static_int_atom(14), static_int_atom(15),
    static_int_atom(16), static_int_atom(17), static_int_atom(18), static_int_atom(19),
};

constexpr Val kSmallTexts[kSmallCount] = {
    static_string_atom("0"),  static_string_atom("1"),  static_string_atom("2"),
    static_string_atom("3"),  static_string_atom("4"),  static_string_atom("5"),
    static_string_atom("6"),  static_string_atom("7"),  static_string_atom("8"),
    static_string_atom("9"),  static_string_atom("10"), static_string_atom("11"),
    static_string_atom("12"), static_string_atom("13"), static_string_atom("14"),
    static_string_atom("15"), static_string_atom("16"), static_string_atom("17"),
    static_string_atom("18"), static_string_atom("19"),
};

constexpr Val kMissing = static_string_atom("0");
}  // namespace

/* The bound is tested unsigned, so negative arguments also give 19. */
const Val *small_int_value(int n) {
  return &kSmallInts[static_cast<unsigned>(n) < kSmallCount ? n : kSmallCount - 1];
}

const Val *small_number_text_value(int n) {
  return &kSmallTexts[static_cast<unsigned>(n) < kSmallCount ? n : kSmallCount - 1];
}

const Val *missing_value(void) { return &kMissing; }
