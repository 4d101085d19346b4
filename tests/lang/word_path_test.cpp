/*
** The word path against the reference it replaces: the rules' pronunciation
** of word_rule_pronunciation (token codes, static values) and of the list
** functions on the string tokens of lts_word_tokens, token for token, over
** the checked word list, the benchmark corpus and pseudo-random words; and
** phone_string_pronunciation against phone_string_split, syllabify_phones
** and assign_default_stress over pseudo-random phone strings, tokens that
** are no phone among them.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/iso8859_14.h"
#include "core/tokenizer.h"
#include "core/val.h"
#include "lang/phoneset.h"
#include "lang/pronounce.h"
#include "lang/syllables.h"

namespace {

/* The texts of a list, which is released; whether every value was static
** in *all_static unless it is null. */
std::vector<std::string> texts(Val *list, bool *all_static = nullptr) {
  std::vector<std::string> out;
  if (all_static != nullptr) *all_static = true;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) {
    const Val *h = cell_head(c);
    out.push_back(value_to_text(h));
    if (all_static != nullptr && h->atom.refcount != VAL_REFCOUNT_STATIC) *all_static = false;
  }
  delete_value(list);
  return out;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/* The ISO-8859-14 form of UTF-8 words; those it cannot hold are left out. */
void add_utf8(const std::string &utf8, std::vector<std::string> *words) {
  std::string iso;
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, &iso, &problem)) words->push_back(iso);
}

/* The first field of each line of the checked word list. */
std::vector<std::string> checked_words() {
  std::vector<std::string> words;
  std::istringstream in(read_file(CARADEL_SOURCE_DIR "/tests/data/welsh_words.txt"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') add_utf8(line.substr(0, line.find('\t')), &words);
  return words;
}

/* The corpus's blank-separated words as written, and in lowercase, with
** their punctuation: the rules meet all of it. */
std::vector<std::string> corpus_words() {
  std::vector<std::string> words;
  std::istringstream in(read_file(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt"));
  for (std::string w; in >> w;) {
    add_utf8(w, &words);
    std::string lower = w;
    for (char &c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    add_utf8(lower, &words);
  }
  return words;
}

/* Words of Welsh letters, accented vowels (ISO-8859-14), hyphens,
** apostrophes, capitals, digits and any other byte, from a fixed seed;
** some end in "áu", some are long. */
std::vector<std::string> random_words(int count) {
  static const char kLetters[] = "abcdefghijlmnoprstuwyyaeiouwlldd";
  static const unsigned char kMarked[] = {0xE1, 0xE2, 0xE4, 0xE0, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF,
                                          0xF3, 0xF4, 0xF6, 0xFA, 0xFB, 0xFC, 0xF0, 0xFE, 0xFD, 0xFF, 0xF9};
  std::mt19937 rng(20261225);
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    const int length = i % 50 == 0 ? 40 + static_cast<int>(rng() % 160) : static_cast<int>(rng() % 14);
    std::string w;
    for (int k = 0; k < length; ++k) {
      const unsigned r = rng() % 100;
      if (r < 70)
        w += kLetters[rng() % (sizeof kLetters - 1)];
      else if (r < 82)
        w += static_cast<char>(kMarked[rng() % sizeof kMarked]);
      else if (r < 87)
        w += '-';
      else if (r < 90)
        w += '\'';
      else if (r < 94)
        w += static_cast<char>('A' + rng() % 26);
      else if (r < 96)
        w += static_cast<char>('0' + rng() % 10);
      else
        w += static_cast<char>(1 + rng() % 255);
    }
    if (rng() % 8 == 0) w += "\xE1u";
    words.push_back(w);
  }
  return words;
}

TEST(WordPath, RulePronunciationAsTheListFunctionsGiveIt) {
  std::vector<std::string> words = checked_words();
  const std::size_t checked = words.size();
  ASSERT_GT(checked, 5000u);
  const std::vector<std::string> corpus = corpus_words();
  ASSERT_GT(corpus.size(), 5000u);
  words.insert(words.end(), corpus.begin(), corpus.end());
  const std::vector<std::string> random = random_words(30000);
  words.insert(words.end(), random.begin(), random.end());
  words.insert(words.end(), {"", "-", "--", "a-", "-a", "\xE1u", "pau", "'"});
  int differ = 0;
  for (std::size_t i = 0; i < words.size() && differ < 10; ++i) {
    const char *w = words[i].c_str();
    bool all_static = false;
    const std::vector<std::string> fast = texts(word_rule_pronunciation(w), &all_static);
    const std::vector<std::string> reference = texts(word_rule_pronunciation_of_texts(w));
    if (fast != reference) ++differ;
    EXPECT_EQ(fast, reference) << "word " << i << " \"" << iso8859_14_to_utf8(words[i]) << "\"";
    /* The rules write phone names, "1" and "-" only: no value is new. */
    EXPECT_TRUE(all_static) << "word " << i << " \"" << iso8859_14_to_utf8(words[i]) << "\"";
  }
  EXPECT_EQ(texts(word_rule_pronunciation(nullptr)), texts(word_rule_pronunciation_of_texts(nullptr)));
}

/* Phone strings of phone names, stressed ones, "-" and tokens that are no
** phone, joined by "|", blanks, nothing or runs of them. */
TEST(WordPath, PhoneStringsAsTheListFunctionsGiveThem) {
  std::vector<std::string> pool;
  for (int p = 0; p < phoneset_welsh.phone_count; ++p) {
    pool.push_back(phoneset_welsh.phone_names[p]);
    pool.push_back(std::string(phoneset_welsh.phone_names[p]) + "1");
    pool.push_back("-");
  }
  const std::vector<std::string> strays = {"qq",  "iy2", "iy3", "iy0", "iy?",  "pau1", "pau0", "lx",  "mx",
                                           "nx1", "lxa", "aa11", "a",  "ee01", "#",    "\xE1", "1",   "k1"};
  const char *const separators[] = {"|", "|", "|", " ", "", "||", " | ", "-"};
  const char *const words[] = {"", "cata", "cas\xE1u", "\xE1u", nullptr};
  std::mt19937 rng(7);
  const Phoneset *ps = &phoneset_welsh;
  int differ = 0;
  for (int i = 0; i < 40000 && differ < 10; ++i) {
    const bool stray = i % 4 == 0;
    const int count = static_cast<int>(rng() % 14);
    std::string phones;
    for (int k = 0; k < count; ++k) {
      phones += stray && rng() % 5 == 0 ? strays[rng() % strays.size()] : pool[rng() % pool.size()];
      phones += separators[rng() % (sizeof separators / sizeof separators[0])];
    }
    const char *word = words[rng() % (sizeof words / sizeof words[0])];
    const std::vector<std::string> fast = texts(phone_string_pronunciation(word, phones.c_str()));
    const std::vector<std::string> reference =
        texts(assign_default_stress(ps, word, syllabify_phones(ps, phone_string_split(phones.c_str()))));
    if (fast != reference) ++differ;
    EXPECT_EQ(fast, reference) << "\"" << phones << "\" of " << (word ? word : "(null)");
  }
}

}  // namespace
