/*
** Phoneset lookups: the voice's phone names by a hash, other phonesets' by
** bisection (or in order when not sorted), feature names in order, values
** through the phone's row.
*/
#include "lang/phoneset.h"

#include <cstring>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {
int phone_of_bytes(std::uint64_t bytes, std::size_t length);
}

int phone_index(const Phoneset *ps, const char *name) {
  if (name == nullptr) return -1;
  if (ps == &phoneset_welsh) {
    /* The voice's phones by the hash of their packed bytes: its names are
    ** 1 to 4 bytes, so a longer text is none of them. */
    std::uint64_t bytes = 0;
    std::size_t length = 0;
    for (; length < 5 && name[length] != '\0'; ++length)
      bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[length])) << (8 * length);
    return length <= 4 ? phone_of_bytes(bytes, length) : -1;
  }
  const char *const *names = ps->phone_names;
  if (ps->sorted) {
    /* strcmp compares as unsigned bytes, the order the names are sorted in. */
    int lo = 0, hi = ps->phone_count;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      int c = std::strcmp(name, names[mid]);
      if (c == 0) return mid;
      if (c > 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return -1;
  }
  for (int i = 0; i < ps->phone_count; ++i)
    if (std::strcmp(name, names[i]) == 0) return i;
  return -1;
}

/* The column of feature in a row, or -1. */
static int feature_column(const Phoneset *ps, const char *feature) {
  if (feature == nullptr) return -1;
  for (int k = 0; ps->feature_names[k] != nullptr; ++k)
    if (std::strcmp(feature, ps->feature_names[k]) == 0) return k;
  return -1;
}

const Val *phone_feature(const Phoneset *ps, const char *phone, const char *feature) {
  int column = feature_column(ps, feature);
  if (column < 0) return missing_value();
  int i = phone_index(ps, phone);
  if (i < 0) return missing_value();
  return ps->feature_values[ps->feature_rows[i][column]];
}

const char *phone_feature_text(const Phoneset *ps, const char *phone, const char *feature) {
  return value_to_text(phone_feature(ps, phone, feature));
}

namespace {

/* The phone names of phoneset_welsh by their bytes and length packed into
** a key (a name is 1 to 4 letters, which the generator checks), in a table
** of open addressing made at first use and never written after. */
struct PhoneKeys {
  static constexpr unsigned kSlots = 128; /* a power of two, over twice the phones */
  std::uint64_t key[kSlots];               /* 0: empty */
  signed char phone[kSlots];
};

/* A key: up to 4 bytes, byte i at bits 8i, and the length above them,
** which keeps "a" apart from "a" and a NUL. */
std::uint64_t key_of(std::uint64_t bytes, std::size_t length) {
  return bytes | static_cast<std::uint64_t>(length) << 32;
}

unsigned slot_of(std::uint64_t key) {
  return static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> 57);
}

PhoneKeys make_phone_keys() {
  PhoneKeys t{};
  for (int p = 0; p < phoneset_welsh.phone_count; ++p) {
    const char *name = phoneset_welsh.phone_names[p];
    const std::size_t length = std::strlen(name);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < length; ++i)
      bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    const std::uint64_t key = key_of(bytes, length);
    unsigned s = slot_of(key);
    while (t.key[s] != 0) s = (s + 1) % PhoneKeys::kSlots;
    t.key[s] = key;
    t.phone[s] = static_cast<signed char>(p);
  }
  return t;
}

/* The phone named by `length` bytes packed as in a key, or -1. */
int phone_of_bytes(std::uint64_t bytes, std::size_t length) {
  static const PhoneKeys keys = make_phone_keys();
  if (length == 0 || length > 4) return -1;
  const std::uint64_t key = key_of(bytes, length);
  for (unsigned s = slot_of(key); keys.key[s] != 0; s = (s + 1) % PhoneKeys::kSlots)
    if (keys.key[s] == key) return keys.phone[s];
  return -1;
}

/* The code of a token other than "-" of 1 to 5 bytes, packed as in a key:
** a phone's name, or one with "1" after it; -1 for anything else. */
int code_of_bytes(std::uint64_t bytes, std::size_t length) {
  if (length >= 2 && (bytes >> (8 * (length - 1))) == '1') {
    const int p = phone_of_bytes(bytes & ((std::uint64_t{1} << (8 * (length - 1))) - 1), length - 1);
    return p < 0 ? -1 : p + PHONE_TOKEN_STRESSED;
  }
  return phone_of_bytes(bytes, length);
}

bool separates(char c) { return c == ' ' || c == '|'; }

}  // namespace

int phone_token_code(const char *text, std::size_t length) {
  if (text == nullptr || length == 0 || length > 5) return -1;
  if (length == 1 && text[0] == '-') return PHONE_TOKEN_DASH;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < length; ++i)
    bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return code_of_bytes(bytes, length);
}

std::size_t phone_string_codes(const char *phones, std::size_t length, unsigned char *codes) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < length;) {
    const char c = phones[at];
    if (separates(c)) {
      ++at;
      continue;
    }
    if (c == '-') {
      codes[n++] = PHONE_TOKEN_DASH;
      ++at;
      continue;
    }
    /* One pass packs the token's first bytes as it finds its end. */
    std::uint64_t bytes = 0;
    std::size_t end = at;
    for (; end < length && !separates(phones[end]) && phones[end] != '-'; ++end)
      if (end - at < 5) bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(phones[end])) << (8 * (end - at));
    const int code = end - at > 5 ? -1 : code_of_bytes(bytes, end - at);
    if (code < 0) return PHONE_CODES_NONE;
    codes[n++] = static_cast<unsigned char>(code);
    at = end;
  }
  return n;
}

const Phoneset *item_phoneset(const Item *item) {
  const Utterance *utt = utterance_of_item(item);
  const Val *v = feature_value(utt != nullptr ? utt->features : nullptr, "phoneset");
  return static_cast<const Phoneset *>(value_to_phoneset(v));
}
