/*
** Long text to sentences: the quote and bracket rule, long tokens in
** pieces, and where sentences are cut, with the voice's own tokenizer
** settings.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/features.h"
#include "engine/sentences.h"

namespace {

/* The Welsh voice's published tokenizer settings. */
struct WelshSettings {
  Features *list = new_feature_list();
  WelshSettings() {
    put_text_feature(list, "text_whitespace", " \t\n\r");
    put_text_feature(list, "text_singlecharsymbols", "");
    put_text_feature(list, "text_prepunctuation", "");
    put_text_feature(list, "text_postpunctuation", ".,:;!?");
  }
  ~WelshSettings() { delete_feature_list(list); }
};

/* Every sentence of the text, each token as "pre|name|punc". */
std::vector<std::vector<std::string>> sentences_of(const std::vector<TextSpan> &spans) {
  // The reader is given the bare list pointer, so the settings are declared first and are
  // destroyed after it.
  WelshSettings settings;
  SentenceReader reader(settings.list, spans);
  std::vector<std::vector<std::string>> out;
  std::vector<HostToken> tokens;
  while (reader.next(&tokens)) {
    out.emplace_back();
    // An empty part still leaves its bar, so a quoted Diolch with a comma reads as "|Diolch|," and
    // a lone mark with no word reads as "||.
    for (const HostToken &t : tokens) out.back().push_back(t.prepunctuation + "|" + t.name + "|" + t.punc);
  }
  return out;
}

// Wraps the text as one span, so both overloads go through the same reader loop.
std::vector<std::vector<std::string>> sentences_of(const std::string &text) {
  return sentences_of(std::vector<TextSpan>{TextSpan{text, "", ""}});
}

TEST(Sentences, QuotesAndBracketsAreNeitherReadNorLost) {
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
  } const cases[] = {
      {"\"Diolch,\" meddai hi (yn dawel).", {"\"|Diolch|,\"", "|meddai|", "|hi|", "(|yn|", "|dawel|)."}},
      {"[{(\"a\")}]", {"[{(\"|a|\")}]"}},
      {"\" ( )", {"\"||", "(||", ")||"}},
      {"mae'r 'n a' 'Helo'", {"|mae'r|", "|'n|", "|a'|", "|'Helo'|"}},
      {"\"...\"", {"\"|.|..\""}},
      {"3.5 ... (3.5)", {"|3.5|", "|.|..", "(|3.5|)"}},
  };
  // The sentences are joined into one list because these cases fix only how marks are split from
  // words; where a sentence ends is left to the tests below.
  for (const Case &c : cases) {
    auto got = sentences_of(c.text);
    std::vector<std::string> flat;
    for (const auto &s : got) flat.insert(flat.end(), s.begin(), s.end());
    EXPECT_EQ(flat, c.tokens) << c.text;
  }
}

TEST(Sentences, EndAtTheirPunctuationOverSpans) {
  // The second sentence draws a token from each of the three spans: a change of span ends neither
  // a sentence nor the search for its closing marks.
  auto got = sentences_of(std::vector<TextSpan>{{"Un dau. Tri", "", ""}, {" 4", "cardinal", ""}, {" pump?! Chwech", "", ""}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"|Un|", "|dau|."}));
  EXPECT_EQ(got[1], (std::vector<std::string>{"|Tri|", "|4|", "|pump|?!"}));
  EXPECT_EQ(got[2], (std::vector<std::string>{"|Chwech|"}));
  EXPECT_TRUE(sentences_of("").empty());
  EXPECT_TRUE(sentences_of(" \n\t ").empty());
}

TEST(Sentences, LongRunsAreCutAtAMinorBreakInTheirSecondHalf) {
  std::string text;
  // Indices start at 0, so the comma on word 70 closes a sentence of 71 tokens. That leaves 179
  // words with no comma: the second sentence fills up to the bound and the third takes the rest.
  for (std::size_t i = 0; i < 250; ++i) text += i == 70 || i == 30 ? "gair, " : "gair ";
  auto got = sentences_of(text);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 71u);  /* after the comma of token 70, not 30 */
  EXPECT_EQ(got[1].size(), kMaxSentenceTokens); /* no break: at the bound */
  EXPECT_EQ(got[2].size(), 250 - 71 - kMaxSentenceTokens);
  /* Long tokens bound a sentence by their bytes. */
  std::string words;
  for (int i = 0; i < 20; ++i) words += std::string(100, 'b') + " ";
  auto by_bytes = sentences_of(words);
  // The division counts only the 100 letters of each word, so the spaces between words must not
  // count towards the byte bound.
  EXPECT_EQ(by_bytes.front().size(), kMaxSentenceBytes / 100);
}

TEST(Sentences, ALongTokenIsReadInPieces) {
  // Two full pieces and a remainder of two letters. The opening bracket must stay with the first
  // piece and the closing marks with the last, so the middle piece carries neither.
  const std::string token = std::string(kMaxTokenBytes * 2, 'a') + "bc";
  auto got = sentences_of("  (" + token + ").");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 3u);
  EXPECT_EQ(got[0][0], "(|" + std::string(kMaxTokenBytes, 'a') + "|");
  EXPECT_EQ(got[0][1], "|" + std::string(kMaxTokenBytes, 'a') + "|");
  EXPECT_EQ(got[0][2], "|bc|).");
  WelshSettings settings;
  std::vector<TextSpan> spans{{"  " + token, "", ""}};
  SentenceReader reader(settings.list, spans);
  std::vector<HostToken> tokens;
  ASSERT_TRUE(reader.next(&tokens));
  // Only the first piece keeps the space before the token. The later ones have none, which is how
  // a caller can tell that the pieces were written as one word.
  EXPECT_EQ(tokens[0].whitespace, "  ");
  EXPECT_EQ(tokens[1].whitespace, "");
}

}  // namespace
