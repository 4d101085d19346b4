/*
** Syllable division by sonority and the default stress, on phone lists.
*/
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/val.h"
#include "lang/phoneset.h"
#include "lang/syllables.h"
#include "tests/support/word_lists.h"

namespace {

Val *list_of(const std::string &phones) {
  Val *list = nullptr;
  std::istringstream in(phones);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  for (auto it = words.rbegin(); it != words.rend(); ++it) list = make_cell(make_string_value(it->c_str()), list);
  return list;
}

std::string text_of(Val *list) { return joined_words(list); }

const Phoneset *ps = &phoneset_welsh;

TEST(Syllables, DivisionBySonority) {
  struct Case {
    const char *in, *want;
  } const cases[] = {
      {"k ah t ah", "k ah t - ah"},          /* one consonant stays with the first */
      {"ah s t ah", "ah s - t ah"},          /* rising from s */
      {"ah t r ah", "ah t - r ah"},          /* obstruent and liquid begin a syllable */
      {"ah r t ah", "ah r t - ah"},          /* falling then rising */
      {"ah ee", "ah - ee"},                  /* vowel after vowel */
      {"n oo s", "n oo s"},                  /* one syllable */
      {"ah pau ah", "ah - pau ah"},          /* a boundary before silence */
      {"ah - t ah", "ah - t ah"},            /* existing boundaries stay */
      {"s t r", "s t r"},                    /* no vowel, no division */
      {"ah", "ah"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(text_of(syllabify_phones(ps, list_of(c.in))), c.want) << c.in;
}

TEST(Syllables, DefaultStress) {
  struct Case {
    const char *word, *in, *want;
  } const cases[] = {
      {"cata", "k ah t - ah", "k ah1 t - ah"},             /* penultimate */
      {"nos", "n oo s", "n oo1 s"},                        /* the only syllable */
      {"cas\xE1u", "k ah - s ah - uh", "k ah - s ah - uh1"}, /* ends in áu: the last */
      {nullptr, "k ah t - ah", "k ah1 t - ah"},           /* no text: penultimate */
      {"x", "k ah1 t - ah", "k ah1 t - ah"},              /* already stressed */
      {"x", "ah - ee - oo", "ah - ee1 - oo"},
      {"x", "", ""},                                       /* nothing to stress */
      {"x", "s t", "s t"},                                 /* no vowel */
  };
  for (const Case &c : cases)
    EXPECT_EQ(text_of(assign_default_stress(ps, c.word, list_of(c.in))), c.want) << c.in;
}

/* The word path's form: token codes divided and stressed in one go. */
TEST(Syllables, OnTokenCodes) {
  struct Case {
    const char *word, *in, *want;
  } const cases[] = {
      {"cata", "k ah t ah", "k ah1 t - ah"},
      {"cas\xE1u", "k ah s ah uh", "k ah s - ah - uh1"}, /* ends in áu: the last */
      {"x", "ah s t r ah", "ah1 s - t r ah"},
      {"x", "ah pau ah", "ah1 - pau ah"},                   /* silence begins a syllable */
      {"x", "- ah", "- ah"},                                /* a leading mark: no syllable reached */
      {"x", "ah1 t ah", "ah1 t - ah"},                      /* already stressed */
      {"x", "s t", "s t"},
      {"x", "ah", "ah1"},
      {"x", "", ""},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> codes, divided;
    std::istringstream in(c.in);
    for (std::string t; in >> t;) codes.push_back(static_cast<unsigned char>(phone_token_code(t.data(), t.size())));
    divided.resize(2 * codes.size());
    const std::size_t m = syllabify_codes(codes.data(), codes.size(), divided.data());
    assign_default_stress_codes(c.word, divided.data(), m);
    EXPECT_EQ(text_of(phone_code_list(divided.data(), m)), c.want) << c.in;
  }
}

TEST(Syllables, TokenPhoneFeature) {
  Val *ah1 = make_string_value("ah1"), *dash = make_string_value("-"), *bogus = make_string_value("qq");
  EXPECT_STREQ(token_phone_feature(ps, ah1, "vc"), "+");
  EXPECT_STREQ(token_phone_feature(ps, dash, "vc"), "");
  EXPECT_STREQ(token_phone_feature(ps, bogus, "vc"), "0");
  EXPECT_STREQ(token_phone_feature(ps, nullptr, "vc"), "");
  for (Val *v : {ah1, dash, bogus}) delete_value(v);
}

}  // namespace
