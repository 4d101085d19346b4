/*
** The reference host's text input: plain text and SSML into spans of
** ISO-8859-14 text with their say-as readings, and the errors a person sees
** for malformed markup or characters the voice's encoding cannot hold.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/markup.h"

namespace {

struct Span {
  std::string text, as, format;
  bool operator==(const Span &o) const = default;
};

std::vector<Span> spans_of(const std::string &utf8, bool ssml, std::string *error = nullptr,
                           char replacement = 0, std::string *notes = nullptr) {
  std::vector<TextSpan> spans;
  std::string err, note;
  InputOptions opts;
  opts.ssml = ssml;
  opts.replacement = replacement;
  bool ok = read_input(utf8, opts, &spans, &err, &note);
  if (error != nullptr) *error = ok ? "" : err;
  if (notes != nullptr) *notes = note;
  std::vector<Span> out;
  for (const TextSpan &s : spans) out.push_back({s.text, s.interpret_as, s.format});
  return out;
}

void PrintTo(const Span &s, std::ostream *os) {
  *os << "{\"" << s.text << "\", \"" << s.as << "\", \"" << s.format << "\"}";
}

TEST(HostInput, PlainTextBecomesIso885914) {
  EXPECT_EQ(spans_of("Ŵyn â'r ŷd", false),
            (std::vector<Span>{{"\xD0yn \xE2'r \xFE" "d", "", ""}}));
  EXPECT_EQ(spans_of("", false), (std::vector<Span>{{"", "", ""}}));
}

TEST(HostInput, SsmlSpansCarryTheirReading) {
  struct Case {
    const char *name, *ssml;
    std::vector<Span> want;
  } const cases[] = {
      {"say-as", "<speak>Mae <say-as interpret-as=\"ordinal\">21</say-as> yma.</speak>",
       {{"Mae ", "", ""}, {"21", "ordinal", ""}, {" yma.", "", ""}}},
      {"format", "<speak><say-as interpret-as=\"date\" format=\"dmy\">3/4/2001</say-as></speak>",
       {{"3/4/2001", "date", "dmy"}}},
      {"sub reads the alias", "<speak><sub alias=\"Bwrdd\">B.</sub> Iechyd</speak>",
       {{"Bwrdd Iechyd", "", ""}}},
      {"break and paragraphs separate", "<speak><p>Un</p><p>dau<break/>tri</p></speak>",
       {{"Un dau tri ", "", ""}}},
      {"other elements read through", "<speak><emphasis>Helo</emphasis> byd</speak>",
       {{"Helo byd", "", ""}}},
      {"entities", "<speak>Tom &amp; Jeri</speak>", {{"Tom & Jeri", "", ""}}},
      {"declaration", "<?xml version=\"1.0\"?><speak>ŵy</speak>", {{"\xF0y", "", ""}}},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_EQ(spans_of(c.ssml, true, &error), c.want) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(HostInput, ErrorsSayWhatAndWhere) {
  struct Case {
    const char *name, *input;
    bool ssml;
    const char *error;
  } const cases[] = {
      {"character outside the encoding", "Caerdydd ć", false,
       "line 1, column 10: U+0107 '\xC4\x87' has no place in the voice's ISO-8859-14 text"},
      {"on a later line", "un\ndau €", false, "line 2, column 5: U+20AC"},
      {"invalid UTF-8", "ab\xFF", false, "line 1, column 3: a byte that is not valid UTF-8"},
      {"unclosed element", "<speak>Helo</spek>", true, "malformed markup at line 1, column 14: Start-end tags mismatch"},
      {"not markup at all", "<speak>a < b</speak>", true, "malformed markup at line 1"},
      {"wrong root", "<p>Helo</p>", true, "the markup's root element is <p>, not <speak>"},
      {"character inside markup", "<speak>\n  Helo ć</speak>", true, "line 2, column 8: U+0107"},
  };
  for (const Case &c : cases) {
    std::string error;
    spans_of(c.input, c.ssml, &error);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

/* The column of a bad character is its column in the input line as
** written, in characters, whatever markup or entity references before it
** turned into. */
TEST(HostInput, ErrorColumnsCountTheInputAsWritten) {
  struct Case {
    const char *name, *ssml;
    const char *where; /* "line L, column C: U+XXXX" */
  } const cases[] = {
      {"markup-1 after a break", "<speak>ab<break/>cd ć</speak>", "line 1, column 21: U+0107"},
      {"markup-2 after paragraphs", "<speak><p>Un</p><p>dau ć</p></speak>", "line 1, column 24: U+0107"},
      {"markup-3 after a sentence", "<speak><s>Un</s> dau ć</speak>", "line 1, column 22: U+0107"},
      {"markup-4 after an entity", "<speak>Tom &amp; Jeri ć</speak>", "line 1, column 23: U+0107"},
      {"markup-5 a character reference", "<speak>ab &#263;</speak>", "line 1, column 11: U+0107"},
      {"markup-6 a hex reference after one", "<speak>&lt;&#x20AC;</speak>", "line 1, column 12: U+20AC"},
      {"markup-7 a later line", "<speak>\n<p>Un</p>\n<p>dau<break/>tri &lt; ć</p></speak>",
       "line 3, column 24: U+0107"},
      {"markup-8 CRLF line ends", "<speak>\r\nab\r\ncd ć</speak>", "line 3, column 4: U+0107"},
      {"markup-9 CDATA keeps its ampersands", "<speak><![CDATA[&amp; ć]]></speak>", "line 1, column 23: U+0107"},
      {"markup-10 in an alias", "<speak><sub alias=\"x &amp; ć\">y</sub></speak>", "line 1, column 28: U+0107"},
      {"markup-11 inside say-as", "<speak>ab<say-as interpret-as=\"characters\">cd ć</say-as></speak>",
       "line 1, column 47: U+0107"},
      {"markup-12 an ampersand standing for itself", "<speak>ab&c;d ć</speak>", "line 1, column 15: U+0107"},
  };
  for (const Case &c : cases) {
    std::string error;
    spans_of(c.ssml, true, &error);
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.name << ": " << error;
  }
  std::string error, notes;
  spans_of("<speak>a<break/>\nb ć</speak>", true, &error, '?', &notes);
  EXPECT_EQ(error, "");
  EXPECT_NE(notes.find("the first U+0107 '\xC4\x87' at line 2, column 3"), std::string::npos) << notes;
}

TEST(HostInput, ReplacementReadsOnAndReports) {
  std::string error, notes;
  EXPECT_EQ(spans_of("ć a €", false, &error, '?', &notes),
            (std::vector<Span>{{"? a ?", "", ""}}));
  EXPECT_EQ(error, "");
  EXPECT_EQ(notes, "2 character(s) not in ISO-8859-14 replaced, the first U+0107 '\xC4\x87' at "
                   "line 1, column 1");
}

TEST(HostInput, LooksLikeSsml) {
  EXPECT_TRUE(input_looks_like_ssml("  <speak>x</speak>"));
  EXPECT_TRUE(input_looks_like_ssml("<?xml version=\"1.0\"?><speak/>"));
  EXPECT_FALSE(input_looks_like_ssml("a < b"));
  EXPECT_FALSE(input_looks_like_ssml(""));
}

}  // namespace
