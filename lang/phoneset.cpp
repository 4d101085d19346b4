/*
** Phoneset lookups: phone names by bisection (or in order when a phoneset is
** not sorted), feature names in order, values through the phone's row.
*/
#include "lang/phoneset.h"

#include <cstring>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"

int phone_index(const Phoneset *ps, const char *name) {
  if (name == nullptr) return -1;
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

const Phoneset *item_phoneset(const Item *item) {
  const Utterance *utt = utterance_of_item(item);
  const Val *v = feature_value(utt != nullptr ? utt->features : nullptr, "phoneset");
  return static_cast<const Phoneset *>(value_to_phoneset(v));
}
