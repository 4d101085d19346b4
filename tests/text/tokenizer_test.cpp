/*
** Token reader: the cut of each token into whitespace, pre-punctuation,
** token and post-punctuation, positions and lines, buffer growth, and the
** word and phone splitters built on it.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/val.h"
#include "core/tokenizer.h"

namespace {

// One token as four pieces of text. The defaulted comparison lets whole vectors of cuts be checked
// with a single EXPECT_EQ.
struct Cut {
  std::string whitespace, pre, token, post;
  bool operator==(const Cut &) const = default;
};

// Lets the test library print a cut when a comparison fails. It has to stay in the namespace of
// Cut, or the lookup by argument type would not find it.
std::ostream &operator<<(std::ostream &o, const Cut &c) {
  return o << "{ws \"" << c.whitespace << "\" pre \"" << c.pre << "\" token \"" << c.token
           << "\" post \"" << c.post << "\"}";
}

/* Every token until the reader is done. */
std::vector<Cut> read_all(TokenReader *r) {
  // The reader's buffers are used again for each token, so the four texts are copied into strings
  // before the next call. The returned pointer must be the token buffer itself.
  std::vector<Cut> out;
  while (!token_reader_done(r)) {
    const char *t = token_reader_next(r);
    EXPECT_EQ(t, r->token.bytes);
    out.push_back({r->whitespace.bytes, r->prepunctuation.bytes, t, r->postpunctuation.bytes});
  }
  return out;
}

// Deletes the list once its texts are copied, so the caller must not use it again. A null list
// gives an empty vector.
std::vector<std::string> texts_of(Val *list) {
  std::vector<std::string> out;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) out.push_back(value_to_text(cell_head(c)));
  delete_value(list);
  return out;
}

TEST(TokenReader, CutsWithTheDefaultSets) {
  struct Case {
    const char *name;
    const char *text;
    std::vector<Cut> cuts;
  };
  // A token is left empty only at the end of the text: "..." gives "." as token and ".." after it,
  // and "\"'" gives the quote as token and the apostrophe after it. A single-character symbol wins
  // over the punctuation sets, so in "\"(x" the parenthesis ends the pre-punctuation and stands as
  // its own token. Byte 0xFF must not be mistaken for the end of input.
  const Case cases[] = {
      {"quote-helo-comma", "\"Helo,", {{"", "\"", "Helo", ","}}},
      {"three-dots-keep-the-first", "...", {{"", "", ".", ".."}}},
      {"lone-paren-is-a-symbol-not-prepunct", "(", {{"", "", "(", ""}}},
      {"lone-apostrophe", "'", {{"", "", "'", ""}}},
      {"quote-apostrophe", "\"'", {{"", "", "\"", "'"}}},
      {"parens-are-tokens", "(dyn)", {{"", "", "(", ""}, {"", "", "dyn", ""}, {"", "", ")", ""}}},
      {"symbol-ends-prepunct", "\"(x", {{"", "\"", "(", ""}, {"", "", "x", ""}}},
      {"symbol-ends-token", "a[b", {{"", "", "a", ""}, {"", "", "[", ""}, {"", "", "b", ""}}},
      {"quoted-word", "'dyn'", {{"", "'", "dyn", "'"}}},
      {"post-run", "Iawn?!\"", {{"", "", "Iawn", "?!\""}}},
      {"inner-punct-stays", "a.b,c", {{"", "", "a.b,c", ""}}},
      {"whitespace-kinds", " \t\r\nun  dau",
       {{" \t\r\n", "", "un", ""}, {"  ", "", "dau", ""}}},
      {"trailing-space-gives-empty-token", "un ", {{"", "", "un", ""}, {" ", "", "", ""}}},
      {"upper-half-bytes-are-characters", "\xD0yn \xFF\xA0\xAD",
       {{"", "", "\xD0yn", ""}, {" ", "", "\xFF\xA0\xAD", ""}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TokenReader *r = token_reader_from_text(c.text);
    EXPECT_EQ(read_all(r), c.cuts);
    token_reader_free(r);
  }
}

TEST(TokenReader, CutsWithOtherSets) {
  struct Case {
    const char *name;
    const char *whitespace, *single, *pre, *post;
    const char *text;
    std::vector<Cut> cuts;
  };
  // An empty set switches its class off, so "(a,)" stays whole. In the last text the literal is
  // split after \xAB because the following "a" is a hex digit and would be read as part of the
  // escape.
  const Case cases[] = {
      {"symbol-ends-whitespace", " -", "-", "", "", "a -b",
       {{"", "", "a", ""}, {" ", "", "-", ""}, {"", "", "b", ""}}},
      {"classes-off", " ", "", "", "", "(a,) \"b\"", {{"", "", "(a,)", ""}, {" ", "", "\"b\"", ""}}},
      {"upper-half-sets", "\xA0", "\xB7", "\xAB", "\xBB", "\xAB" "a\xBB\xA0\xB7",
       {{"", "\xAB", "a", "\xBB"}, {"\xA0", "", "\xB7", ""}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TokenReader *r = token_reader_from_text(c.text);
    // The sets are swapped after the reader is made but before the first token is read, so they
    // apply to the whole text.
    r->whitespace_set = c.whitespace;
    r->singlechar_symbols = c.single;
    r->prepunctuation_set = c.pre;
    r->postpunctuation_set = c.post;
    EXPECT_EQ(read_all(r), c.cuts);
    token_reader_free(r);
  }
}

TEST(TokenReader, EmptyTextIsDoneAndGivesEmptyTokens) {
  // The cast gives both list elements the same type, which the braced list needs. Null text must
  // behave just like empty text.
  for (const char *text : {"", static_cast<const char *>(nullptr)}) {
    TokenReader *r = token_reader_from_text(text);
    EXPECT_TRUE(token_reader_done(r));
    // Reading past the end is allowed and may be repeated: each call gives empty buffers, and the
    // position stays 0 because no character was ever read.
    EXPECT_STREQ(token_reader_next(r), "");
    EXPECT_STREQ(token_reader_next(r), "");
    EXPECT_STREQ(r->whitespace.bytes, "");
    EXPECT_STREQ(r->prepunctuation.bytes, "");
    EXPECT_STREQ(r->postpunctuation.bytes, "");
    EXPECT_TRUE(token_reader_done(r));
    EXPECT_EQ(r->position, 0);
    token_reader_free(r);
  }
}

TEST(TokenReader, TracksTokenPositionsAndLines) {
  /* Every newline consumed counts, in whitespace or not. */
  TokenReader *r = token_reader_from_text("un\n dau\n\ntri\n");
  // Making the reader already takes in the first character, so the position starts at 1. From then
  // on it runs one ahead of the text handed out, until the end is reached.
  EXPECT_EQ(r->position, 1);
  EXPECT_EQ(r->line, 0);
  struct Step {
    const char *token;
    int token_position, line;
  };
  // The lines include the newline under the reader. After "un" the newline at offset 2 has been
  // read, giving 1; "dau" starts at offset 4 and ends against the newline at 7, giving 2; "tri"
  // starts at 9, past the one at 8, and ends against the one at 12, giving 4.
  const Step steps[] = {{"un", 0, 1}, {"dau", 4, 2}, {"tri", 9, 4}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.token);
    EXPECT_STREQ(token_reader_next(r), s.token);
    EXPECT_EQ(r->token_position, s.token_position);
    EXPECT_EQ(r->line, s.line);
  }
  /* The final newline is under the reader: one more, empty, token. */
  EXPECT_FALSE(token_reader_done(r));
  EXPECT_STREQ(token_reader_next(r), "");
  EXPECT_STREQ(r->whitespace.bytes, "\n");
  EXPECT_TRUE(token_reader_done(r));
  // The text is 13 bytes long. Once it is used up, a further call must move neither the position
  // nor the line.
  EXPECT_EQ(r->position, 13);
  EXPECT_STREQ(token_reader_next(r), "");
  EXPECT_EQ(r->position, 13);
  EXPECT_EQ(r->line, 4);
  token_reader_free(r);
}

TEST(TokenReader, LongRunsComeBackWholeAndGrowByAFifth) {
  struct Case {
    const char *name;
    std::string text;
    std::string token, pre, post;
    // Names the buffer that the case is expected to fill, so one loop can check the capacity of
    // any of the four.
    TokenBuffer TokenReader::*grown;
    int capacity;
  };
  const std::string a256(256, 'a'), a257(257, 'a'), a300(300, 'a'), a600(600, 'a');
  const std::string q300(300, '"'), d300(300, '.'), s300(300, ' ');
  // Capacity starts at 256 and grows by a fifth, rounded down: 256 * 1.2 = 307.2 gives 307. A run
  // of 256 characters fits without growing, so the count leaves out the terminator.
  const Case cases[] = {
      {"token-256-fits", a256, a256, "", "", &TokenReader::token, 256},
      {"token-257-grows-once", a257, a257, "", "", &TokenReader::token, 307},
      {"token-300", a300, a300, "", "", &TokenReader::token, 307},
      /* 256, 307, 368, 441, 529, 634 */
      {"token-600-grows-five-times", a600, a600, "", "", &TokenReader::token, 634},
      {"prepunct-300", q300 + "a", "a", q300, "", &TokenReader::prepunctuation, 307},
      {"postpunct-300", "a" + d300, "a", "", d300, &TokenReader::postpunctuation, 307},
      {"whitespace-300", s300 + "a", "a", "", "", &TokenReader::whitespace, 307},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TokenReader *r = token_reader_from_text(c.text.c_str());
    EXPECT_EQ(std::string(token_reader_next(r)), c.token);
    EXPECT_EQ(std::string(r->prepunctuation.bytes), c.pre);
    EXPECT_EQ(std::string(r->postpunctuation.bytes), c.post);
    EXPECT_EQ((r->*c.grown).capacity, c.capacity);
    EXPECT_TRUE(token_reader_done(r));
    token_reader_free(r);
  }
}

TEST(TokenReader, ShortTokenAfterLongOneIsTerminated) {
  // The text is a temporary that is gone after this statement, so the test relies on the reader
  // not needing the caller's string later on.
  TokenReader *r = token_reader_from_text((std::string(300, 'x') + " ab").c_str());
  EXPECT_EQ(std::string(token_reader_next(r)).size(), 300u);
  EXPECT_STREQ(token_reader_next(r), "ab");
  // The buffer held 300 characters a moment ago. Length and terminator must both follow the new
  // token, or leftover x's would show after "ab".
  EXPECT_EQ(r->token.length, 2);
  token_reader_free(r);
}

/* Random texts over the bytes that matter: every byte read lands in exactly
** one buffer, in order, so the cuts put together give the text back; the
** token position and the line count follow the bytes consumed. */
TEST(TokenReader, RandomTextsCutWithoutLosingBytes) {
  // Mixes whitespace, quotes, brackets, punctuation, plain characters and upper-half bytes. There
  // is no zero byte, as it would cut the text short in c_str().
  const std::string alphabet = std::string(" \t\n\r\"'`({[]}).,:;!?-|ab") + "\xFF\xA0\xD0\x80";
  // A fixed seed with plain remainders, not a library distribution, gives the same texts on every
  // platform, so a reported round can be run again.
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 40, ' ');
    for (char &c : text) c = alphabet[rng() % alphabet.size()];
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    TokenReader *r = token_reader_from_text(text.c_str());
    std::string joined;
    for (int n = 0; !token_reader_done(r); ++n) {
      // Each token before the end uses up at least one byte, so more calls than bytes means the
      // reader is stuck. The ASSERT then ends what would be an endless loop.
      ASSERT_LE(n, static_cast<int>(text.size()));
      const char *t = token_reader_next(r);
      joined += r->whitespace.bytes;
      // Taken after the whitespace and before the pre-punctuation, because that is where
      // token_position points: for " \"ab" it is 1, the quote, not 2.
      const std::size_t start = joined.size();
      joined += std::string(r->prepunctuation.bytes) + t + r->postpunctuation.bytes;
      // An empty token is accepted only when the text has run out.
      if (t[0] == 0) EXPECT_TRUE(token_reader_done(r));
      else EXPECT_EQ(r->token_position, static_cast<int>(start));
      /* The character under the reader has been consumed too. */
      const std::size_t consumed = joined.size() + (token_reader_done(r) ? 0 : 1);
      ASSERT_EQ(r->position, static_cast<int>(consumed));
      EXPECT_EQ(r->line, std::count(text.begin(), text.begin() + consumed, '\n'));
    }
    EXPECT_EQ(joined, text);
    token_reader_free(r);
  }
}

TEST(WordsFromText, SplitsAtWhitespaceOnly) {
  struct Case {
    const char *name;
    const char *text;
    std::vector<std::string> words;
  };
  // Trailing blanks make the reader give a last empty token, as "un " does above; the splitter
  // must drop it, so " \t\n" yields no words.
  const Case cases[] = {
      {"two-words", "arwydd rhif", {"arwydd", "rhif"}},
      {"empty", "", {}},
      {"null", nullptr, {}},
      {"only-blanks", " \t\n", {}},
      {"blanks-around", "  bach \t petryal\r\n", {"bach", "petryal"}},
      {"punctuation-stays", "(a), \"b\" [c]", {"(a),", "\"b\"", "[c]"}},
      {"upper-half", "\xF4l slaes", {"\xF4l", "slaes"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts_of(words_from_text(c.text)), c.words);
  }
}

TEST(PhoneStringSplit, BarsAndBlanksSeparateAndHyphensStandAlone) {
  struct Case {
    const char *name;
    const char *text;
    std::vector<std::string> phones;
  };
  // Bars act as whitespace, so a run such as "||" makes no empty phones. A hyphen is a
  // single-character symbol and cuts "c-d" into three.
  const Case cases[] = {
      {"mixed", "a b|c-d", {"a", "b", "c", "-", "d"}},
      {"phone-pass-output", "|k|ax1|-|m|r|ih|", {"k", "ax1", "-", "m", "r", "ih"}},
      {"empty-tokens-skipped", "|| a  ||b |", {"a", "b"}},
      {"hyphens-each-alone", "--a--", {"-", "-", "a", "-", "-"}},
      {"punctuation-is-plain", "(a.) 'b", {"(a.)", "'b"}},
      {"empty", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts_of(phone_string_split(c.text)), c.phones);
  }
}

TEST(PhoneStringSplit, ReaderConfiguration) {
  // Both punctuation sets are empty here, which is why "(a.)" and "'b" come through the phone
  // splitter whole.
  TokenReader *r = token_reader_for_phones("a");
  EXPECT_STREQ(r->whitespace_set, " |");
  EXPECT_STREQ(r->singlechar_symbols, "-");
  EXPECT_STREQ(r->prepunctuation_set, "");
  EXPECT_STREQ(r->postpunctuation_set, "");
  token_reader_free(r);
  r = token_reader_from_text("a");
  EXPECT_STREQ(r->whitespace_set, " \t\n\r");
  // The brackets appear here and in both punctuation sets below. The symbol class takes
  // precedence, as "(dyn)" shows by being cut into three tokens.
  EXPECT_STREQ(r->singlechar_symbols, "(){}[]");
  EXPECT_STREQ(r->prepunctuation_set, "\"'`({[");
  EXPECT_STREQ(r->postpunctuation_set, "\"'`.,:;!?(){}[]");
  token_reader_free(r);
}

}  // namespace
