/*
** Plain text's structure through the engine: blank lines end paragraphs
** with a longer pause, line ends end phrases, list markers and punctuation
** standing alone are not read, runs of marks read as one; SSML keeps its
** line breaks as white space.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/markdown.h"
#include "tests/support/engine_fixture.h"

namespace {

class Structure : public SharedEngineTest<Structure> {
 protected:
  static EngineAnalysis analyse(const char *utf8, EngineMarkup markup = EngineMarkup::kDetect) {
    EngineText text;
    std::string error, notes;
    EngineTextOptions options;
    options.markup = markup;
    EXPECT_TRUE(engine_read_text(utf8, options, &text, &error, &notes)) << error;
    return engine_analyse(engine_, text);
  }

  /* The phrases as their spoken words, each followed by its break. */
  static std::string phrases(const char *utf8, EngineMarkup markup = EngineMarkup::kDetect) {
    std::string out;
    for (const EnginePhrase &p : analyse(utf8, markup).phrases) {
      out += out.empty() ? "" : " / ";
      for (const EngineWord &w : p.words) out += w.word + " ";
      out += p.brk;
    }
    return out;
  }

  /* The length of each pause, in order. */
  static std::vector<double> pauses(const char *utf8) {
    std::vector<double> out;
    double start = 0.0;
    for (const EngineSegment &s : analyse(utf8).segments) {
      if (s.phone == "pau") out.push_back(s.end - start);
      start = s.end;
    }
    return out;
  }
};

TEST_F(Structure, LinesListsAndMarksMakePhrases) {
  struct Case {
    const char *text; /* UTF-8 */
    const char *phrases;
  } const cases[] = {
      /* A heading, a blank line, then a paragraph. */
      {"Pennod un\n\nMae hi yma", "pennod un BB / mae hi yma BB"},
      /* A heading straight above its paragraph: a minor break. */
      {"Pennod un\nMae hi yma", "pennod un B / mae hi yma BB"},
      /* Line ends already punctuated keep their own breaks. */
      {"Helo,\nsut wyt ti?\nIawn", "helo B / sut wyt ti BB / iawn BB"},
      /* Bullets, dashes and stars, numbers and letters at a line's start. */
      {"Rhestr:\n• afal\n- oren\n* gellyg", "rhestr B / afal B / oren B / gellyg BB"},
      {"1. afal\n2) oren\na) gellyg\n(b) eirin", "afal B / oren B / gellyg B / eirin BB"},
      /* Not at a line's start, they are read as before. */
      {"rhif 1. afal", "rhif un BB / afal BB"},
      /* An ellipsis, joined or standing alone, written or as one character. */
      {"Wel... dyna ni", "wel BB / dyna ni BB"},
      {"Wel ... dyna ni", "wel BB / dyna ni BB"},
      {"Wel \xE2\x80\xA6 dyna ni", "wel BB / dyna ni BB"},
      /* Runs of marks read as one, joined or standing alone. */
      {"Wir!!! Pam???", "wir BB / pam BB"},
      {"Wir !!! Pam ???", "wir BB / pam BB"},
      /* A dash standing alone, written or as an en or em dash, is a pause. */
      {"Mae hi - wel - yma", "mae hi B / wel B / yma BB"},
      {"Mae hi \xE2\x80\x94 yma", "mae hi B / yma BB"},
      /* SSML's line breaks stay white space. */
      {"<speak>Pennod un\n\nMae hi yma\n- afal</speak>", "pennod un mae hi yma cysylltnod afal BB"},
  };
  for (const Case &c : cases) EXPECT_EQ(phrases(c.text), c.phrases) << c.text;
}

TEST_F(Structure, TonesFollowTheBreaksTheLinesGive) {
  /* A heading above its text ends on the tone of a comma, as if written. */
  EngineAnalysis heading = analyse("Pennod un\nMae hi yma");
  EngineAnalysis comma = analyse("Pennod un, mae hi yma");
  ASSERT_EQ(heading.phrases.size(), 2u);
  ASSERT_EQ(comma.phrases.size(), 2u);
  EXPECT_EQ(heading.phrases[0].tone, comma.phrases[0].tone);
}

TEST_F(Structure, AParagraphEndPausesLongerThanASentenceEnd) {
  const std::vector<double> p = pauses("Un. Dau.\n\nTri. Pedwar.");
  /* Before "un", after "un", after "dau" (a paragraph), after "tri", at the end. */
  ASSERT_EQ(p.size(), 5u);
  EXPECT_NEAR(p[2] - p[1], 0.4, 0.002);
  EXPECT_NEAR(p[3], p[1], 0.002);
  /* A blank line after a line with no full stop: the same paragraph pause. */
  const std::vector<double> q = pauses("Un. Dau\n\nTri. Pedwar.");
  ASSERT_EQ(q.size(), 5u);
  EXPECT_NEAR(q[2], p[2], 0.002);
}

TEST(Markdown, ReadsAsThePlainTextOfItsStructure) {
  struct Case {
    const char *markdown;
    const char *text;
  } const cases[] = {
      {"# Croeso #\nMae hi yma", "Croeso\n\nMae hi yma\n"},
      {"Mae **hwn** yn _bwysig_ a *hwn*", "Mae hwn yn bwysig a hwn\n"},
      {"enw_ffeil a \\*seren\\*", "enw_ffeil a *seren*\n"},
      {"Gweler [y wefan](https://a.cy/(b)) ac ![llun](l.png)", "Gweler y wefan ac llun\n"},
      {"[dim targed] a <https://a.cy>", "dim targed a https://a.cy\n"},
      {"Cyn\n```c++\nint x;\n```\nWedyn", "Cyn\n\n\nWedyn\n"},
      {"| Enw | Oed |\n|---|:--:|\n| Sian | 7 |", "Enw\nOed\n\nSian\n7\n"},
      {"Teitl\n=====\n---\n+ un\n> dyfyniad", "Teitl\n\n\n- un\ndyfyniad\n"},
      /* An unclosed fence hides the rest; an unclosed bracket stays. */
      {"[hanner\n```\nrhagor", "[hanner\n\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(markdown_to_text(c.markdown), c.text) << c.markdown;
}

TEST(Markdown, UnclosedBracketsStayAsTheyStand) {
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "[(";
  EXPECT_EQ(markdown_to_text(line), line + "\n");
  /* A target that never closes leaves the link's text and its bracket. */
  EXPECT_EQ(markdown_to_text("[a](b"), "a(b\n");
}

TEST_F(Structure, MarkdownIsHeardAsItsStructure) {
  const char *doc =
      "# Croeso\n"
      "Mae **hwn** yn bwysig. Gweler [y wefan](https://a.cy/tudalen).\n"
      "\n"
      "```\n"
      "cod(x);\n"
      "```\n"
      "| Enw | Oed |\n"
      "|-----|-----|\n"
      "| Sian | 7 |\n"
      "\n"
      "* un\n"
      "* dau\n";
  EXPECT_EQ(phrases(doc, EngineMarkup::kMarkdown),
            "croeso BB / mae hwn yn bwysig BB / gweler y wefan BB / enw B / oed BB / sian B / saith BB / "
            "un B / dau BB");
  /* Without --markdown the markers are read or mislead. */
  EXPECT_NE(phrases("# Croeso", EngineMarkup::kPlain), phrases("# Croeso", EngineMarkup::kMarkdown));
}

}  // namespace
