/*
** The phoneset: its constant object, lookups of every phone and of names
** that are no phone or feature, the static values, the phoneset reached from
** an item, and the generator's checks of data/phoneset.txt.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"
#include "lang/phoneset.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"

namespace {

// The lookups take the phoneset as an argument, so most tests pass this constant object while the
// unsorted test passes a small one of its own. It lies in static storage and no test frees it.
const Phoneset *const ps = &phoneset_welsh;

/* --- the object --- */

TEST(PhonesetObject, ListsAndFieldsInOrder) {
  EXPECT_STREQ(ps->name, "x-kavro-cy");
  EXPECT_STREQ(ps->silence, "pau");
  EXPECT_EQ(ps->phone_count, 47);
  EXPECT_EQ(ps->sorted, 1);

  // The rows' column order, with cvox second. kCodeOrder below has cvox last, so a code string
  // from kPhones can't be compared with a feature row column by column.
  const char *const features[] = {"vc", "cvox", "vlng", "vheight", "vfront", "vrnd", "ctype", "cplace"};
  for (int k = 0; k < 8; ++k) EXPECT_STREQ(ps->feature_names[k], features[k]) << k;
  EXPECT_EQ(ps->feature_names[8], nullptr);

  // The position in this list is what a feature row stores: a row entry of 2 means "l", and 5
  // means "-". Reordering the values without the rows would change the features of the phones.
  const char *const values[] = {"+", "0", "l", "3", "1", "-", "d", "s", "2",
                                "a", "p", "f", "b", "v", "g", "n", "r"};
  for (int v = 0; v < 17; ++v) {
    const Val *val = ps->feature_values[v];
    ASSERT_NE(val, nullptr) << v;
    EXPECT_EQ(value_type(val), VAL_STRING) << v;
    EXPECT_EQ(val->atom.refcount, VAL_REFCOUNT_STATIC) << v;
    EXPECT_STREQ(value_to_text(val), values[v]) << v;
  }
  EXPECT_EQ(ps->feature_values[17], nullptr);

  // Strictly less, so this rules out a repeated name as well as a wrong order. The sorted flag
  // checked above promises this byte order to the name lookup.
  for (int i = 1; i < ps->phone_count; ++i)
    EXPECT_LT(std::strcmp(ps->phone_names[i - 1], ps->phone_names[i]), 0) << ps->phone_names[i];
  EXPECT_EQ(ps->phone_names[47], nullptr);
  for (int i = 0; i < ps->phone_count; ++i)
    for (int k = 0; k < 8; ++k) {
      // Each entry is an index into feature_values, so 0 to 16 are valid. An entry of 17 would
      // reach the null that ends the list.
      EXPECT_GE(ps->feature_rows[i][k], 0);
      EXPECT_LT(ps->feature_rows[i][k], 17);
    }
}

/* --- every phone --- */

/* The phones in table order with vc vlng vheight vfront vrnd ctype cplace
** cvox, written out independently of data/phoneset.txt. */
struct PhoneRow {
  const char *name;
  // Read by position along kCodeOrder. For b, "-0000pl+" gives vc "-", then "0" for vlng, vheight,
  // vfront and vrnd, ctype "p", cplace "l" and cvox "+".
  const char *codes; /* eight codes, one byte each */
};
// The position of a row is also the index expected from phone_index, so a new phone has to go in
// at its place in byte order, and the counts of 47 and the indexes in the tests below change with
// it.
const PhoneRow kPhones[47] = {
    {"aa", "+l31-000"},  {"aay", "+d31-000"}, {"ah", "+s31-000"},  {"aw", "+d31+000"},
    {"ax", "+a22-000"},  {"ay", "+d31-000"},  {"b", "-0000pl+"},   {"ch", "-0000aa-"},
    {"d", "-0000pa+"},   {"dh", "-0000fd+"},  {"ee", "+s21-000"},  {"eh", "+s21-000"},
    {"ey", "+d21-000"},  {"f", "-0000fb-"},   {"g", "-0000pv+"},   {"hh", "-0000fg-"},
    {"ih", "+s11-000"},  {"iy", "+l11-000"},  {"j", "-0000gp+"},   {"jh", "-0000aa+"},
    {"k", "-0000pv-"},   {"l", "-0000la+"},   {"lh", "-0000la-"},  {"m", "-0000nl+"},
    {"n", "-0000na+"},   {"ng", "-0000nv+"},  {"o", "+s33+000"},   {"oo", "+s33+000"},
    {"ow", "+d33+000"},  {"oy", "+d33+000"},  {"p", "-0000pl-"},   {"pau", "00000000"},
    {"r", "-0000ra+"},   {"rh", "-0000la-"},  {"s", "-0000fa-"},   {"sh", "-0000fa-"},
    {"t", "-0000pa-"},   {"th", "-0000fd-"},  {"uh", "+s13+000"},  {"uw", "+l13+000"},
    {"uy", "+d33+000"},  {"v", "-0000fb+"},   {"w", "-0000gv+"},   {"x", "-0000fv-"},
    {"yu", "+d12-000"},  {"z", "-0000fa+"},   {"zh", "-0000fa+"},
};
// The column order of kPhones, and of the data lines given to the generator further down, where
// cvox is the last field too.
const char *const kCodeOrder[8] = {"vc", "vlng", "vheight", "vfront", "vrnd", "ctype", "cplace", "cvox"};

// Goes by name both ways: the phone name must give its row number, and each feature name must give
// the code written for it in kPhones. As the column orders differ, a lookup that took the position
// in kCodeOrder for the row's column would fail here.
TEST(PhonesetLookup, EveryPhoneAndFeature) {
  for (int i = 0; i < 47; ++i) {
    const PhoneRow &row = kPhones[i];
    EXPECT_EQ(phone_index(ps, row.name), i) << row.name;
    EXPECT_STREQ(ps->phone_names[i], row.name);
    for (int k = 0; k < 8; ++k) {
      // Makes a one-byte string, as codes has no separators and a pointer into it would compare
      // the rest of the row too.
      const std::string want(1, row.codes[k]);
      EXPECT_EQ(phone_feature_text(ps, row.name, kCodeOrder[k]), want) << row.name << " " << kCodeOrder[k];
      /* The value is the phoneset's own static atom, not a copy. */
      const Val *v = phone_feature(ps, row.name, kCodeOrder[k]);
      bool own = false;
      for (int j = 0; j < 17; ++j) own = own || ps->feature_values[j] == v;
      EXPECT_TRUE(own) << row.name << " " << kCodeOrder[k];
    }
  }
}

// The index in a case also picks its checks. Cases with -1 go on to ask for a feature of the
// unknown phone, while the four real phones, among them the first and the last of the table, pin
// the ends of the search.
TEST(PhonesetLookup, NamesThatAreNoPhone) {
  struct Case {
    const char *name;
    const char *phone;
    int index;
  };
  const Case cases[] = {
      {"first", "aa", 0},
      {"last", "zh", 46},
      {"silence", "pau", 31},
      {"middle", "ng", 25},
      {"stressed vowel", "aa1", -1},
      {"prefix of a phone", "a", -1},
      {"longer than a phone", "pauu", -1},
      {"five bytes", "zhzhz", -1},
      {"before the first", "A", -1},
      {"upper case", "AA", -1},
      {"after the last", "zz", -1},
      {"syllable mark", "-", -1},
      {"empty", "", -1},
      {"high byte", "\xe2", -1},
      {"null", nullptr, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(phone_index(ps, c.phone), c.index) << c.name;
    if (c.index < 0) {
      EXPECT_STREQ(phone_feature_text(ps, c.phone, "vc"), "0") << c.name;
      // The "0" given for an unknown phone is static too, so a caller may hold or delete it just
      // like the value of a real phone.
      EXPECT_EQ(phone_feature(ps, c.phone, "ctype")->atom.refcount, VAL_REFCOUNT_STATIC) << c.name;
    }
  }
}

// "0" is both a real code and the answer for an unknown phone or feature: pau has vc "0" in its
// row, and aa1 gets "0" because it is no phone. A caller who must tell these apart has to ask
// phone_index first.
TEST(PhonesetLookup, FeatureValues) {
  struct Case {
    const char *name;
    const char *phone, *feature, *text;
  };
  const Case cases[] = {
      {"schwa length", "ax", "vlng", "a"},
      {"silence vc", "pau", "vc", "0"},
      {"stressed vowel is no phone", "aa1", "vc", "0"},
      {"no such feature", "m", "height", "0"},
      {"feature case", "m", "VC", "0"},
      {"feature prefix", "m", "c", "0"},
      {"empty feature", "m", "", "0"},
      {"null feature", "m", nullptr, "0"},
      {"unknown phone, unknown feature", "qq", "height", "0"},
      {"last column", "m", "cplace", "l"},
      {"ee is short", "ee", "vlng", "s"},
      {"oo is short", "oo", "vlng", "s"},
      {"rh is a lateral", "rh", "ctype", "l"},
      {"sh shares s's place", "sh", "cplace", "a"},
      {"zh shares z's place", "zh", "cplace", "a"},
  };
  for (const Case &c : cases) {
    const Val *v = phone_feature(ps, c.phone, c.feature);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(value_type(v), VAL_STRING) << c.name;
    EXPECT_STREQ(value_to_text(v), c.text) << c.name;
    EXPECT_STREQ(phone_feature_text(ps, c.phone, c.feature), c.text) << c.name;
  }
}

/* Whether the mapping that holds address is writable, from /proc/self/maps;
** -1 when no mapping holds it. */
int writable(const void *address) {
  // A line starts with the range and the permissions, such as "1000-2000 r--p". The end address
  // lies outside the range, hence a < hi, and the second permission letter is "w" or "-". The
  // width 7 in the scan leaves room in perms for the closing NUL.
  std::ifstream maps("/proc/self/maps");
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi)
      return perms[1] == 'w';
  }
  // Distinct from 0, so an address that is in no mapping fails the read-only checks instead of
  // passing them.
  return -1;
}

/* Holding and deleting a static value never writes it: the values lie in
** read-only storage, so a write would also fault. */
TEST(PhonesetLookup, StaticValuesStayStatic) {
  EXPECT_EQ(writable(ps->feature_values[0]), 0);
  EXPECT_EQ(writable(ps->feature_rows), 0);
  EXPECT_EQ(writable(ps), 0);
  for (int v = 0; v < 17; ++v) {
    // static_val gives the non-const pointer that the hold and delete calls take; the value behind
    // it is still the constant one.
    Val *val = static_val(ps->feature_values[v]);
    EXPECT_EQ(hold_value(val), val);
    // For a static value -1 is the answer, and the hold taken just before leaves no trace in it.
    EXPECT_EQ(drop_hold(val), -1);
    // Deleted twice on purpose: the count must still be the static mark afterwards and the text
    // still readable.
    delete_value(val);
    delete_value(val);
    EXPECT_EQ(val->atom.refcount, VAL_REFCOUNT_STATIC) << v;
    EXPECT_STREQ(value_to_text(val), value_to_text(ps->feature_values[v]));
  }
  /* Also when a list holds them and is deleted. */
  Val *list = nullptr;
  // The codes of k are "-0000pv-", so the list holds the "0" atom several times over, and once
  // more for the unknown phone below. Deleting the list must free the cells and leave the shared
  // atoms as they were.
  for (const char *f : kCodeOrder) list = make_cell(static_val(phone_feature(ps, "k", f)), list);
  list = make_cell(static_val(phone_feature(ps, "qq", "vc")), list);
  delete_value(list);
  for (const char *f : kCodeOrder)
    EXPECT_EQ(phone_feature(ps, "k", f)->atom.refcount, VAL_REFCOUNT_STATIC) << f;
  EXPECT_STREQ(phone_feature_text(ps, "k", "ctype"), "p");
}

/* A phoneset whose names are not sorted is searched in order. */
TEST(PhonesetLookup, UnsortedPhonesetSearchesInOrder) {
  static const Val kVals[2] = {static_string_atom("x"), static_string_atom("y")};
  static const Val *const kValList[3] = {&kVals[0], &kVals[1], nullptr};
  static const char *const kFeatures[3] = {"f1", "f2", nullptr};
  // The order is chosen so that a binary search would miss: looking for "zz", it would start at
  // "bb", go right to "mm" and end without a match, though "zz" is at index 0.
  static const char *const kNames[4] = {"zz", "bb", "mm", nullptr};
  // Two columns are given and the rest are zero. The feature list ends after f2, so no name leads
  // to the others. For bb the row {1, 0} reads f1 as value 1, "y", and f2 as value 0, "x".
  static const std::int32_t kRows[3][PHONESET_FEATURE_COUNT] = {{0, 1}, {1, 0}, {1, 1}};
  const Phoneset small = {"test", kFeatures, kValList, kNames, "zz", 3, kRows, 0};
  EXPECT_EQ(phone_index(&small, "zz"), 0);
  EXPECT_EQ(phone_index(&small, "bb"), 1);
  EXPECT_EQ(phone_index(&small, "mm"), 2);
  EXPECT_EQ(phone_index(&small, "aa"), -1);
  EXPECT_STREQ(phone_feature_text(&small, "bb", "f1"), "y");
  EXPECT_STREQ(phone_feature_text(&small, "bb", "f2"), "x");
  EXPECT_STREQ(phone_feature_text(&small, "bb", "f3"), "0");
  EXPECT_STREQ(phone_feature_text(&small, "aa", "f1"), "0");
}

/* --- the phoneset reached from an item --- */

/* An utterance with one Segment item; "phoneset" set to value unless null. */
struct SegmentUtt {
  Utterance *utt;
  Item *seg;
  // Gives the utterance no voice, so the phoneset can come from nowhere but the feature set here.
  // With null the feature is left out, which is the "missing" case of the death test. The value is
  // handed over to the utterance's features and the tests don't delete it themselves.
  explicit SegmentUtt(Val *value) {
    utt = utt_new(nullptr);
    if (value != nullptr) put_feature(utt->features, "phoneset", value);
    seg = relation_append(utt_relation_create(utt, "Segment"), nullptr);
    put_item_text(seg, "name", "ax");
  }
  // The segment belongs to the utterance and goes with it, so seg must not be used after this.
  ~SegmentUtt() { destroy_utterance(utt); }
};

/* The pronunciation tokens: every phone's name, the name with "1" and
** "-", each its own static value; nothing else, byte for byte. */
TEST(PhoneTokens, CodesAndStaticValues) {
  const Phoneset *ps = &phoneset_welsh;
  // Codes run over the plain names first, then the same names with "1" from PHONE_TOKEN_STRESSED
  // on. Each code is taken to its text and back, so the atoms and phone_token_code must agree on
  // the numbering.
  for (int c = 0; c < PHONE_TOKEN_COUNT; ++c) {
    const Val *v = &phone_token_atoms[c];
    const std::string text = value_to_text(v);
    EXPECT_EQ(v->atom.refcount, VAL_REFCOUNT_STATIC) << text;
    EXPECT_EQ(phone_token_code(text.data(), text.size()), c) << text;
    // The dash is tested first because it has no phone behind it, so its code must not be used as
    // an index into phone_names.
    const std::string want = c == PHONE_TOKEN_DASH          ? std::string("-")
                             : c >= PHONE_TOKEN_STRESSED ? std::string(ps->phone_names[c - PHONE_TOKEN_STRESSED]) + "1"
                                                         : std::string(ps->phone_names[c]);
    EXPECT_EQ(text, want) << c;
  }
  struct Case {
    // A std::string rather than a C string, so that the cases with a NUL keep it: "aa" and a NUL
    // is three bytes and must not be taken for "aa".
    std::string text;
    int code;
  } const cases[] = {
      {"aa", 0},
      {"zh1", PHONE_TOKEN_STRESSED + PHONESET_PHONE_COUNT - 1},
      {"pau1", PHONE_TOKEN_STRESSED + phone_index(ps, "pau")},
      {"", -1},
      {"1", -1},
      {"aa11", -1},   /* one stress mark only */
      {"aa2", -1},    /* "1" only */
      {"a", -1},      /* a name's beginning */
      {"aayy", -1},   /* longer than a name */
      {"aaaaa", -1},  /* longer than any name */
      {"AA", -1},     /* case counts */
      {"--", -1},
      {"-1", -1},
      {std::string("aa\0", 3), -1}, /* a NUL is a byte like any other */
      {std::string("a\0", 2), -1},
      {"\xE1", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(phone_token_code(c.text.data(), c.text.size()), c.code) << c.text;
  EXPECT_EQ(phone_token_code("chx", 2), phone_index(ps, "ch")); /* only `length` bytes count */
  EXPECT_EQ(phone_token_code(nullptr, 0), -1);
}

TEST(PhonesetItem, ReachedThroughTheUtterance) {
  SegmentUtt u(make_phoneset_value(ps));
  EXPECT_EQ(item_phoneset(u.seg), ps);
  EXPECT_STREQ(phone_feature_text(item_phoneset(u.seg), item_feature_text(u.seg, "name"), "vlng"), "a");
}

// Reaching for a phoneset that isn't there ends the process with a message, so each case runs in a
// child process. The value comes from a function so that it is made inside that child, along with
// its utterance.
TEST(PhonesetItemDeathTest, MissingOrWronglyTyped) {
  struct Case {
    const char *name;
    Val *(*value)();
    const char *message;
  };
  // The number in the message is the type found: -1 for no value, 5 for a string, 27 for a
  // lexicon. The lexicon case wraps the real phoneset's address, which shows that the type of the
  // value decides and not what it points to. The patterns are anchored at both ends, so other
  // output would fail them.
  const Case cases[] = {
      {"missing", [] { return static_cast<Val *>(nullptr); },
       "^VAL: tried to access phoneset in -1 type val\n$"},
      {"string", [] { return make_string_value("x-kavro-cy"); },
       "^VAL: tried to access phoneset in 5 type val\n$"},
      {"lexicon", [] { return make_lexicon_value(&phoneset_welsh); },
       "^VAL: tried to access phoneset in 27 type val\n$"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          SegmentUtt u(c.value());
          item_phoneset(u.seg);
        },
        testing::ExitedWithCode(255), c.message);
  }
  EXPECT_EXIT(item_phoneset(nullptr), testing::ExitedWithCode(255),
              "^VAL: tried to access phoneset in -1 type val\n$");
}

/* --- the generator --- */

/* Runs the generator on `data`; returns its exit status and fills *err. */
int run_generator(const ScratchDir &dir, const std::string &data, std::string *err) {
  // The stream is a temporary, closed at the end of this statement, so the data is on disk before
  // the generator starts.
  std::ofstream(dir.path("phoneset.txt"), std::ios::binary) << data;
  std::string cmd = std::string(CARADEL_GEN_PHONESET) + " " + dir.path("phoneset.txt") + " " +
                    dir.path("out.cpp") + " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  // A generator killed by a signal gives -1, which matches neither the 0 nor the 1 that the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Read before main runs, where no test can report a failure; RealDataGenerates therefore checks
// that it isn't empty.
const std::string kGood = read_file(CARADEL_SOURCE_DIR "/data/phoneset.txt");

/* The 1-based line number of the data line of phone, or 0. */
int line_of(const std::string &text, const std::string &phone) {
  int n = 1;
  for (std::size_t at = 0; at < text.size(); ++n) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The space after the name is compared too, so "a" doesn't match the line of "aa". Comment
    // lines match no phone but still count in n.
    if (text.compare(at, phone.size() + 1, phone + " ") == 0) return n;
    at = end + 1;
  }
  return 0;
}

/* text with the line of phone replaced by line ("" removes it). */
std::string replaced(const std::string &text, const std::string &phone, const std::string &line) {
  // The newline in front ties the match to a line start, so a phone on the very first line isn't
  // found and the text comes back unchanged. The phone's line must itself end in a newline. A
  // replacement may hold several lines, as the added comment below does.
  std::size_t at = text.find("\n" + phone + " ");
  if (at == std::string::npos) return text;
  ++at;
  std::size_t end = text.find('\n', at);
  return text.substr(0, at) + (line.empty() ? "" : line + "\n") + text.substr(end + 1);
}

TEST(PhonesetGenerator, RealDataGenerates) {
  ScratchDir dir;
  std::string err;
  ASSERT_FALSE(kGood.empty());
  EXPECT_EQ(run_generator(dir, kGood, &err), 0) << err;
  EXPECT_NE(read_file(dir.path("out.cpp")).find("phoneset_welsh"), std::string::npos);
  /* A comment line may be added anywhere. */
  EXPECT_EQ(run_generator(dir, replaced(kGood, "m", "# nasals\nm - 0 0 0 0 n l +"), &err), 0) << err;
}

// The bad line takes the place of a good one, so the line number found in the good text is also
// the one the generator must report.
TEST(PhonesetGenerator, MalformedLineNamesFileAndLine) {
  struct Case {
    const char *name;
    const char *phone;  /* whose line is replaced */
    const char *line;
    const char *why;
  };
  // The name counts as a field, so a full line has nine. The order cases lean on the line before m
  // being that of lh: "kk" sorts before it and a second "lh" equals it. The last cases check rules
  // between columns, where each code is valid alone but doesn't suit the vc.
  const Case cases[] = {
      {"too few fields", "m", "m - 0 0 0 0 n l", "found 8 fields"},
      {"too many fields", "m", "m - 0 0 0 0 n l + +", "found 10 fields"},
      {"bad vc", "m", "m x 0 0 0 0 n l +", "`x' is no code of vc"},
      {"bad vlng", "aa", "aa + x 3 1 - 0 0 0", "`x' is no code of vlng"},
      {"bad vheight", "aa", "aa + l 4 1 - 0 0 0", "`4' is no code of vheight"},
      {"bad vfront", "aa", "aa + l 3 4 - 0 0 0", "`4' is no code of vfront"},
      {"bad vrnd", "aa", "aa + l 3 1 x 0 0 0", "`x' is no code of vrnd"},
      {"bad ctype", "m", "m - 0 0 0 0 x l +", "`x' is no code of ctype"},
      {"bad cplace", "m", "m - 0 0 0 0 n x +", "`x' is no code of cplace"},
      {"bad cvox", "m", "m - 0 0 0 0 n l x", "`x' is no code of cvox"},
      {"two-byte code", "m", "m - 0 0 0 0 nn l +", "`nn' is no code of ctype"},
      {"code of another column", "m", "m - 0 0 0 0 n 3 +", "`3' is no code of cplace"},
      {"upper-case name", "m", "M - 0 0 0 0 n l +", "phone name `M'"},
      {"digit in name", "m", "m1 - 0 0 0 0 n l +", "phone name `m1'"},
      {"dash in name", "m", "m-m - 0 0 0 0 n l +", "phone name `m-m'"},
      {"five letters", "m", "mmmmm - 0 0 0 0 n l +", "phone name `mmmmm'"},
      {"out of order", "m", "kk - 0 0 0 0 n l +", "`kk' is out of byte order"},
      {"repeated", "m", "lh - 0 0 0 0 l a -", "`lh' is out of byte order or repeated"},
      {"vowel with a consonant feature", "aa", "aa + l 3 1 - p 0 0", "ctype of a vowel must be 0"},
      {"vowel without length", "aa", "aa + 0 3 1 - 0 0 0", "vlng of a vowel must not be 0"},
      {"consonant with a vowel feature", "m", "m - 0 1 0 0 n l +", "vheight of a consonant must be 0"},
      {"consonant without voicing", "m", "m - 0 0 0 0 n l 0", "cvox of a consonant must not be 0"},
      {"silence with a feature", "pau", "pau 0 0 0 0 0 0 0 +", "cvox of silence must be 0"},
      {"silence as a consonant", "pau", "pau - 0 0 0 0 p l +", "vc 0 belongs to the silence phone"},
      {"another silence", "m", "m 0 0 0 0 0 0 0 0", "vc 0 belongs to the silence phone"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::string err;
    const int line = line_of(kGood, c.phone);
    ASSERT_GT(line, 0) << c.name;
    EXPECT_EQ(run_generator(dir, replaced(kGood, c.phone, c.line), &err), 1) << c.name;
    const std::string where = dir.path("phoneset.txt") + ":" + std::to_string(line) + ": ";
    // rfind with position 0 tests whether the message begins with the file and line.
    EXPECT_EQ(err.rfind(where, 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }
}

TEST(PhonesetGenerator, WrongPhoneCountOrNoSilence) {
  const int last = line_of(kGood, "zh");
  struct Case {
    const char *name;
    std::string data;
    int line;
    const char *why;
  };
  const Case cases[] = {
      {"46 phones", replaced(kGood, "m", ""), last - 1, "expected 47 phones, found 46"},
      {"48 phones", kGood + "zz - 0 0 0 0 f a +\n", last + 1, "more than 47 phones"},
      {"no silence", replaced(kGood, "pau", "pb - 0 0 0 0 p l +"), last, "missing the silence phone pau"},
      {"no phones", "# only a comment\n", 0, "expected 47 phones, found 0"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::string err;
    EXPECT_EQ(run_generator(dir, c.data, &err), 1) << c.name;
    const std::string where = dir.path("phoneset.txt") + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(err.rfind(where, 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }
}

}  // namespace
