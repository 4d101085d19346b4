/*
** The reference host's text input: plain text and SSML into spans of
** ISO-8859-14 text with their say-as readings, and the errors a person sees
** for malformed markup or characters the voice's encoding cannot hold.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"

namespace {

// The part of a TextSpan that the text tests compare. Prosody is left out, so an equality check on
// these says nothing about rate, pitch or volume; the prosody tests look at TextSpan itself.
struct Span {
  std::string text, as, format;
  // EXPECT_EQ on whole vectors of spans needs this, and being defaulted it covers any field added
  // later.
  bool operator==(const Span &o) const = default;
};

/* The spans of the input; strict by default, so that a character the
** charset lacks is refused and shows where the errors point. */
std::vector<Span> spans_of(const std::string &utf8, bool ssml, std::string *error = nullptr,
                           char replacement = 0, std::string *notes = nullptr, bool strict = true) {
  // Runs read_input with the options given and copies the outcome into the comparable form. The
  // spans come back even when the read fails, so a caller that cares must ask for the error as
  // well.
  std::vector<TextSpan> spans;
  std::string err, note;
  InputOptions opts;
  opts.ssml = ssml;
  opts.replacement = replacement;
  opts.strict = strict;
  bool ok = read_input(utf8, opts, &spans, &err, &note);
  // The error is overwritten on every call, with an empty string on success. Tests can therefore
  // reuse one variable across calls and take an empty string to mean the input was read.
  if (error != nullptr) *error = ok ? "" : err;
  // Notes are handed over whether or not the read succeeded, since they are separate from the
  // error.
  if (notes != nullptr) *notes = note;
  std::vector<Span> out;
  for (const TextSpan &s : spans) out.push_back({s.text, s.interpret_as, s.format});
  return out;
}

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as Span. The text goes out as raw ISO-8859-14 bytes, so accented letters may look
// wrong on a UTF-8 terminal.
void PrintTo(const Span &s, std::ostream *os) {
  *os << "{\"" << s.text << "\", \"" << s.as << "\", \"" << s.format << "\"}";
}

TEST(HostInput, PlainTextBecomesIso885914) {
  // In ISO-8859-14 the byte D0 is Ŵ, E2 is â and FE is ŷ. The literal is broken before the final d
  // because a hex escape takes in every hex digit after it, and d is one.
  EXPECT_EQ(spans_of("Ŵyn â'r ŷd", false),
            (std::vector<Span>{{"\xD0yn \xE2'r \xFE" "d", "", ""}}));
  // Empty input still gives one span with empty text, not an empty list.
  EXPECT_EQ(spans_of("", false), (std::vector<Span>{{"", "", ""}}));
}

TEST(HostInput, SsmlSpansCarryTheirReading) {
  // Each row lists the complete span sequence, so a wrong split or join fails as surely as wrong
  // text. Text around elements without a reading of their own is joined into one span. A
  // paragraph's end and a break each leave one space, hence the trailing space in "Un dau tri ".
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
    // The spans are compared as well as the error, because spans_of returns spans in either case.
    EXPECT_EQ(spans_of(c.ssml, true, &error), c.want) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(HostInput, ErrorsSayWhatAndWhere) {
  // Lines and columns count from 1, and columns count characters. In "Caerdydd ć" the word fills
  // columns 1 to 8 and the space column 9, which puts ć at 10. For a mismatched end tag the place
  // is the tag's name: after <speak>, Helo and the two characters "</" it is column 14.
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
    // The expected text may stand anywhere in the message, so rows can give just the telling part
    // of it.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

/* The column of a bad character is its column in the input line as
** written, in characters, whatever markup or entity references before it
** turned into. */
TEST(HostInput, ErrorColumnsCountTheInputAsWritten) {
  // The columns can be checked by counting the source. In markup-1, <speak> takes 7 columns, ab 2,
  // <break/> 8, and cd with its space 3, so ć is at 21. A character reference is placed at its
  // ampersand: in markup-5 that is column 11. In markup-12 the unknown &c; counts as the three
  // characters it is written with.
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
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test:
    // the message has to open with the place.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.name << ": " << error;
  }
  std::string error, notes;
  spans_of("<speak>a<break/>\nb ć</speak>", true, &error, '?', &notes);
  EXPECT_EQ(error, "");
  EXPECT_NE(notes.find("the first U+0107 '\xC4\x87' at line 2, column 3"), std::string::npos) << notes;
}

TEST(HostInput, ReplacementReadsOnAndReports) {
  std::string error, notes;
  // Strict is left on here, which shows that a replacement character takes precedence over the
  // strict refusal. The note gives the total replaced but names just the first.
  EXPECT_EQ(spans_of("ć a €", false, &error, '?', &notes),
            (std::vector<Span>{{"? a ?", "", ""}}));
  EXPECT_EQ(error, "");
  EXPECT_EQ(notes, "2 character(s) not in ISO-8859-14 replaced, the first U+0107 '\xC4\x87' at "
                   "line 1, column 1");
}

/* Everyday text: what the charset lacks is folded to what it holds, and
** what has no reading is skipped with a note that names it and its place;
** controls and the no-break space are white space. */
TEST(HostInput, EverydayCharactersFoldOrAreSkippedWithANote) {
  // A symbol read as a word brings a space on each side. So "C €5" becomes "C", the written space,
  // then " ewro " and "5", which is why the expected text has two spaces before ewro. In the last
  // row the two spaces after a are the written one and the one for the paragraph's end.
  struct Case {
    const char *name, *input;
    bool ssml;
    const char *text, *note; /* note: a fragment, "" for none */
  } const cases[] = {
      {"curly apostrophe", "Mae\xE2\x80\x99r", false, "Mae'r", ""},
      {"curly quotes", "\xE2\x80\x9C" "Diolch\xE2\x80\x9D", false, "\"Diolch\"", ""},
      {"dashes", "1\xE2\x80\x93" "2 \xE2\x80\x94 tri", false, "1-2 - tri", ""},
      {"ellipsis", "aros\xE2\x80\xA6", false, "aros...", ""},
      {"no-break and thin spaces", "25\xC2\xA0km\xE2\x80\xAFyma", false, "25 km yma", ""},
      {"a letter the charset lacks", "\xC5\x81\xC3\xB3" "d\xC5\xBA", false, "L\xF3" "dz", ""},
      {"symbols read as words", "25\xC2\xB0" "C \xE2\x82\xAC" "5", false, "25 gradd C  ewro 5", ""},
      {"controls are spaces", "a\x1B[31mb\x7F" "c", false, "a [31mb c", ""},
      {"an emoji is skipped", "Helo \xF0\x9F\x98\x80!", false, "Helo !",
       "U+1F600 '\xF0\x9F\x98\x80' at line 1, column 6 skipped: it has no reading"},
      {"skipped in markup, placed in the input", "<speak>\n<p>a &#x1F600;</p></speak>", true, "\na  ",
       "U+1F600 '\xF0\x9F\x98\x80' at line 2, column 6 skipped"},
  };
  for (const Case &c : cases) {
    std::string error, notes;
    // Strict off and no replacement is the combination under which characters are folded or
    // skipped.
    std::vector<Span> got = spans_of(c.input, c.ssml, &error, 0, &notes, false);
    EXPECT_EQ(error, "") << c.name;
    // Guards the got[0] below. A failed ASSERT leaves the whole test, so the rows after it are not
    // run.
    ASSERT_FALSE(got.empty()) << c.name;
    EXPECT_EQ(got[0].text, c.text) << c.name;
    // An empty fragment would be found in any string, so rows that expect no note need the exact
    // comparison instead.
    if (c.note[0] == '\0') EXPECT_EQ(notes, "") << c.name;
    else EXPECT_NE(notes.find(c.note), std::string::npos) << c.name << ": " << notes;
  }
  /* Ten named, then a count. */
  std::string many, error, notes;
  // Twelve snowmen, U+2603, each followed by a space. Ten are named and the closing line counts
  // the other two, which makes eleven lines with ten newlines between them.
  for (int i = 0; i < 12; ++i) many += "\xE2\x98\x83 ";
  spans_of(many, false, &error, 0, &notes, false);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 10) << notes;
  EXPECT_NE(notes.find("2 more character(s) with no reading skipped"), std::string::npos) << notes;
}

/* Real Welsh text from Debian's message catalogues, every line holding a
** character ISO-8859-14 lacks: read whole with nothing skipped, where the
** strict reading refuses every line. */
TEST(HostInput, RealWorldWelshIsReadWhole) {
  std::ifstream in(std::string(CARADEL_SOURCE_DIR) + "/tests/data/real_world_cy.txt");
  // Without the data file there is nothing to check, so a missing file fails here instead of
  // passing with no lines read.
  ASSERT_TRUE(in);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with # are not test data and do not count towards the total.
    if (line.empty() || line[0] == '#') continue;
    ++lines;
    std::string error, notes;
    std::vector<Span> got = spans_of(line, false, &error, 0, &notes, false);
    // Joining the two strings checks in one step that both are empty, and prints whichever is not.
    EXPECT_EQ(error + notes, "") << line;
    // The second, strict reading proves that the line really holds a character the charset lacks.
    // Without it a line of plain ISO-8859-14 text would pass and test no folding.
    spans_of(line, false, &error, 0, &notes, true);
    EXPECT_NE(error.find("has no place in the voice's ISO-8859-14 text"), std::string::npos) << line;
  }
  // Guards against a file holding nothing but comments and blank lines, for which the loop would
  // check nothing.
  EXPECT_GT(lines, 0);
}

/* What cannot be read on is refused with its place, or read as the
** replacement: a NUL (raw or as a reference, which would cut the text
** short), markup outside the root, markup nested too deep. */
TEST(HostInput, RefusesWhatWouldLoseText) {
  using namespace std::string_literals;
  // The tags are balanced, so depth is the one thing wrong with this input. 30000 levels would
  // also strain a reader that recursed without a limit.
  std::string deep = "<speak>";
  for (int i = 0; i < 30000; ++i) deep += "<s>";
  deep += "x";
  for (int i = 0; i < 30000; ++i) deep += "</s>";
  deep += "</speak>";
  std::string nested = "<speak>";
  // Adds two <s> fewer than kMaxMarkupDepth, so with <speak> the elements nest one short of the
  // limit; a limit of 10 would give eight <s>. Both loops need the same bound to keep the tags
  // balanced. Writing i + 1 on the left avoids subtracting from an unsigned limit.
  for (std::size_t i = 1; i + 1 < kMaxMarkupDepth; ++i) nested += "<s>";
  nested += "x";
  for (std::size_t i = 1; i + 1 < kMaxMarkupDepth; ++i) nested += "</s>";
  nested += "</speak>";
  struct Case {
    const char *name;
    // A std::string, built from s literals where the input holds a NUL, because a plain C string
    // would end at that byte.
    std::string input;
    bool ssml;
    const char *error; /* "": read, and replaced text below */
    // The text expected when the same input is read again with '?' as the replacement; nullptr
    // means the row has no second reading.
    const char *replaced;
  } const cases[] = {
      {"raw NUL", "un\0dau"s, false, "line 1, column 3: U+0000 has no place", "un?dau"},
      {"raw NUL in markup", "<speak>un\0dau</speak>"s, true, "line 1, column 10: U+0000", "un?dau"},
      {"NUL reference", "<speak>\nun&#0;dau</speak>", true,
       "line 2, column 3: the reference to U+0000 has no place", "un?dau"},
      {"hex NUL reference", "<speak>un&#x00;dau</speak>", true, "line 1, column 10: the reference to U+0000",
       "un?dau"},
      {"a NUL reference in a comment is no reference", "<speak><!-- &#0; -->un</speak>", true, "", "un"},
      {"a second root", "<speak>un</speak><speak>dau</speak>", true,
       "malformed markup at line 1, column 19: text or markup outside the <speak> element", nullptr},
      {"trailing text", "<speak>un</speak>\n dau", true, "malformed markup at line 1, column 18: text or markup outside",
       nullptr},
      {"no root", " <!-- -->", true, "the markup has no <speak> element", nullptr},
      {"white space and a comment around the root", "  <speak>un</speak>\n<!-- iawn -->\n", true, "", "un"},
      {"too deep", deep, true, "line 1, column ", nullptr},
      {"deep enough", nested, true, "", "x"},
  };
  for (const Case &c : cases) {
    std::string error, notes;
    spans_of(c.input, c.ssml, &error, 0, &notes, false);
    // Unlike a search for the fragment anywhere, a result of 0 requires the message to start with
    // it.
    if (c.error[0] == '\0') EXPECT_EQ(error, "") << c.name;
    else EXPECT_EQ(error.find(c.error), 0u) << c.name << ": " << error;
    if (c.replaced == nullptr) continue;
    // Here the read has to succeed. Inputs that were fine the first time must come out unchanged,
    // and refused NULs must now read as '?'.
    std::vector<Span> got = spans_of(c.input, c.ssml, &error, '?', &notes, false);
    EXPECT_EQ(error, "") << c.name;
    std::string text;
    for (const Span &s : got) text += s.text;
    // Spaces and newlines at the ends are trimmed, so rows need not spell out white space that
    // came from around the markup. Text that is all blank gives npos, which substr would throw on,
    // so that case is turned into an empty string first.
    const std::size_t a = text.find_first_not_of(" \n"), b = text.find_last_not_of(" \n");
    EXPECT_EQ(a == std::string::npos ? "" : text.substr(a, b - a + 1), c.replaced) << c.name;
  }
  std::string error, notes;
  spans_of(deep, true, &error);
  // The table row for this input checks just the start of the place; here the message must also
  // state the limit itself.
  EXPECT_NE(error.find("markup nested deeper than " + std::to_string(kMaxMarkupDepth)), std::string::npos) << error;
  /* Malformed markup is told before a NUL, which a replacement would read. */
  spans_of("<speak>a\0</spek>"s, true, &error, 0, nullptr, false);
  // The NUL takes up one column: <speak> is 1 to 7, a is 8, the NUL 9 and "</" 10 and 11, so the
  // misspelt name starts at 12.
  EXPECT_EQ(error.find("malformed markup at line 1, column 12"), 0u) << error;
  /* Places after a replaced NUL are those of the input. */
  spans_of("<speak>\0 \xF0\x9F\x98\x80</speak>"s, true, &error, '?', &notes, false);
  // The NUL is column 8 and the space column 9, which puts the emoji at 10. The note calls the
  // emoji the first although the NUL came before it.
  EXPECT_NE(notes.find("the first U+1F600 '\xF0\x9F\x98\x80' at line 1, column 10"), std::string::npos) << notes;
}

/* The spans' prosody for SSML input; empty with the message on failure. */
std::vector<TextSpan> prosody_spans(const std::string &ssml, std::string *error) {
  // Returns the TextSpans themselves, since Span drops the prosody. Unlike in spans_of, error must
  // not be null. Notes are discarded, and strictness and replacement stay at the defaults of
  // InputOptions.
  std::vector<TextSpan> spans;
  InputOptions opts;
  opts.ssml = true;
  std::string notes;
  // Clearing on failure lets a caller treat an empty result as a refusal, whatever read_input had
  // already put in the list.
  if (!read_input(ssml, opts, &spans, error, &notes)) spans.clear();
  else error->clear();
  return spans;
}

TEST(HostInput, ProsodyValuesReadAsNumbers) {
  struct Case {
    const char *name, *attribute, *value;
    double want; /* rate or volume factor, pitch in semitones */
  } const cases[] = {
      {"rate-1 factor", "rate", "1.5", 1.5},
      {"rate-2 percentage", "rate", "150%", 1.5},
      {"rate-3 faster by", "rate", "+50%", 1.5},
      {"rate-4 slower by", "rate", "-20%", 0.8},
      {"rate-5 x-slow", "rate", "x-slow", 0.5},
      {"rate-6 slow", "rate", "slow", 0.75},
      {"rate-7 medium", "rate", "medium", 1.0},
      {"rate-8 fast", "rate", "fast", 1.5},
      {"rate-9 x-fast", "rate", "x-fast", 2.0},
      {"rate-10 default", "rate", "default", 1.0},
      {"rate-11 blanks and a bare fraction", "rate", " .5 ", 0.5},
      {"rate-12 the fastest", "rate", "4", 4.0},
      {"pitch-1 semitones up", "pitch", "+2st", 2.0},
      {"pitch-2 semitones down", "pitch", "-3st", -3.0},
      {"pitch-3 a percentage", "pitch", "+10%", 1.65004},  /* 12 log2(1.1) */
      {"pitch-4 hertz up", "pitch", "+20Hz", 2.66871},     /* 12 log2(140/120) */
      {"pitch-5 hertz down", "pitch", "-30Hz", -4.98045},  /* 12 log2(90/120) */
      {"pitch-6 a pitch in hertz", "pitch", "150Hz", 3.86314}, /* 12 log2(150/120) */
      {"pitch-7 x-low", "pitch", "x-low", -6.0},
      {"pitch-8 low", "pitch", "low", -3.0},
      {"pitch-9 medium", "pitch", "medium", 0.0},
      {"pitch-10 high", "pitch", "high", 3.0},
      {"pitch-11 x-high", "pitch", "x-high", 6.0},
      {"pitch-12 default", "pitch", "default", 0.0},
      {"pitch-13 an octave", "pitch", "-12st", -12.0},
      {"volume-1 factor", "volume", "2", 2.0},
      {"volume-2 percentage", "volume", "50%", 0.5},
      {"volume-3 louder by", "volume", "+20%", 1.2},
      {"volume-4 decibels up", "volume", "+6dB", 1.99526},
      {"volume-5 decibels down", "volume", "-3dB", 0.707946},
      {"volume-6 silent", "volume", "silent", 0.0},
      {"volume-7 x-soft", "volume", "x-soft", 0.25},
      {"volume-8 soft", "volume", "soft", 0.5},
      {"volume-9 medium", "volume", "medium", 1.0},
      {"volume-10 loud", "volume", "loud", 1.5},
      {"volume-11 x-loud", "volume", "x-loud", 2.0},
      {"volume-12 default", "volume", "default", 1.0},
      {"volume-13 zero", "volume", "0", 0.0},
  };
  for (const Case &c : cases) {
    std::string error;
    // The value is placed in markup with plain text before it and nothing after it, so the span
    // under test is the last one.
    std::vector<TextSpan> spans = prosody_spans(
        std::string("<speak>Helo <prosody ") + c.attribute + "=\"" + c.value + "\">byd</prosody></speak>", &error);
    ASSERT_EQ(error, "") << c.name;
    ASSERT_FALSE(spans.empty()) << c.name;
    const TextSpan &s = spans.back();
    // A std::string, so that the comparisons below go by content and not by pointer.
    const std::string a = c.attribute;
    /* A plain value joins the text before it. */
    EXPECT_EQ(s.text, c.want == (a == "pitch" ? 0.0 : 1.0) ? "Helo byd" : "byd") << c.name;
    // The tolerance allows for expected values rounded to about six digits. Decibels are amplitude
    // ratios, 10 to the power dB/20: +6dB gives 1.99526 and -3dB gives 0.707946.
    EXPECT_NEAR(a == "rate" ? s.rate : a == "pitch" ? s.pitch : s.volume, c.want, 1e-4) << c.name;
    /* The other two stay plain. */
    EXPECT_EQ(s.rate, a == "rate" ? s.rate : 1.0) << c.name;
    // For the attribute under test this compares the value with itself and passes; for the other
    // two it demands the exact plain value.
    EXPECT_EQ(s.pitch, a == "pitch" ? s.pitch : 0.0) << c.name;
    EXPECT_EQ(s.volume, a == "volume" ? s.volume : 1.0) << c.name;
  }
}

TEST(HostInput, NestedProsodyCombines) {
  std::string error;
  // Inner rates and volumes multiply the outer ones and pitches add: for dau, 2 x 1.5 is 3 and 2 -
  // 5 is -3. The word default is not relative: it sets the rate of pedwar back to 1, not to the
  // outer 2. Closing an element restores the values around it, as " tri " and " pump" show.
  std::vector<TextSpan> spans = prosody_spans(
      "<speak><prosody rate=\"2\" pitch=\"+2st\" volume=\"0.5\">un "
      "<prosody rate=\"150%\" pitch=\"-5st\" volume=\"+6dB\">dau</prosody> tri "
      "<prosody rate=\"default\" volume=\"x-loud\">pedwar</prosody>"
      "<prosody rate=\"x-fast\" pitch=\"+12st\"><say-as interpret-as=\"characters\">AB</say-as></prosody>"
      "</prosody> pump</speak>",
      &error);
  ASSERT_EQ(error, "");
  struct Want {
    const char *text, *as;
    double rate, pitch, volume;
  } const want[] = {
      {"un ", "", 2, 2, 0.5},
      {"dau", "", 3, -3, 0.5 * 1.99526},
      {" tri ", "", 2, 2, 0.5},
      {"pedwar", "", 1, 2, 1.0},
      {"AB", "characters", 4, 12, 0.5}, /* 2 x 2 and 2 + 12 held to the ranges */
      {" pump", "", 1, 0, 1},
  };
  // The counts must agree before the loop indexes both lists with the same i.
  ASSERT_EQ(spans.size(), std::size(want));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].text, want[i].text) << i;
    EXPECT_EQ(spans[i].interpret_as, want[i].as) << i;
    EXPECT_NEAR(spans[i].rate, want[i].rate, 1e-9) << want[i].text;
    EXPECT_NEAR(spans[i].pitch, want[i].pitch, 1e-9) << want[i].text;
    // Looser than the two checks above because 1.99526 is itself a rounded figure.
    EXPECT_NEAR(spans[i].volume, want[i].volume, 1e-5) << want[i].text;
  }
  /* A <break> inside a prosody keeps its span whole; other attributes read
  ** through. */
  spans = prosody_spans("<speak><prosody rate=\"slow\" duration=\"2s\">a<break/>b</prosody></speak>", &error);
  // On failure the list is empty, so the streamed error explains a wrong count.
  ASSERT_EQ(spans.size(), 1u) << error;
  EXPECT_EQ(spans[0].text, "a b");
  EXPECT_EQ(spans[0].rate, 0.75);
}

TEST(HostInput, MalformedProsodySaysWhatAndWhere) {
  // These are compared as the start of the rest of the message, so the pitch and volume lists can
  // stop partway through.
  const std::string rate_forms =
      "is none of: a factor (1.5), a percentage (150%, +50%, -20%), x-slow, slow, medium, fast, x-fast or default";
  const std::string pitch_forms = "is none of: semitones (+2st, -3st), a percentage (+10%), hertz";
  const std::string volume_forms = "is none of: a factor (0.5), a percentage (50%, +20%), decibels";
  // The place is the first character of the value, inside the quotes. <speak> takes 7 columns,
  // <prosody 8, the space 1 and rate=" 6, so a rate value starts at 23; pitch is one letter longer
  // and volume two, giving 24 and 25.
  struct Case {
    const char *name;
    std::string ssml, error; /* error: the message's start */
  } const cases[] = {
      {"bad-1 a word", "<speak><prosody rate=\"fastest\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"fastest\" " + rate_forms},
      {"bad-2 a signed factor", "<speak><prosody rate=\"+1.5\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"+1.5\" " + rate_forms},
      {"bad-3 empty", "<speak><prosody rate=\"\">a</prosody></speak>", "line 1, column 23: <prosody> rate \"\" is none"},
      {"bad-4 trailing junk", "<speak><prosody rate=\"1.5x\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"1.5x\" is none"},
      {"bad-5 not a number", "<speak><prosody rate=\"nan\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"nan\" is none"},
      {"bad-6 too fast", "<speak><prosody rate=\"10\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"10\" is 10, outside 0.25..4"},
      {"bad-7 stopped", "<speak><prosody rate=\"0%\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"0%\" is 0, outside 0.25..4"},
      {"bad-8 pitch without a unit", "<speak><prosody pitch=\"+2\">a</prosody></speak>",
       "line 1, column 24: <prosody> pitch \"+2\" " + pitch_forms},
      {"bad-9 pitch too high", "<speak><prosody pitch=\"+20st\">a</prosody></speak>",
       "line 1, column 24: <prosody> pitch \"+20st\" is 20 semitones, outside -12..12 semitones"},
      {"bad-10 no pitch left", "<speak><prosody pitch=\"-100%\">a</prosody></speak>",
       "line 1, column 24: <prosody> pitch \"-100%\" is outside -12..12 semitones"},
      {"bad-11 below zero hertz", "<speak><prosody pitch=\"-130Hz\">a</prosody></speak>",
       "line 1, column 24: <prosody> pitch \"-130Hz\" is outside -12..12 semitones"},
      {"bad-12 a later line", "<speak>\n  <prosody pitch='up'>a</prosody></speak>",
       "line 2, column 19: <prosody> pitch \"up\" " + pitch_forms},
      {"bad-13 a signed volume factor", "<speak><prosody volume=\"+6\">a</prosody></speak>",
       "line 1, column 25: <prosody> volume \"+6\" " + volume_forms},
      {"bad-14 too loud", "<speak><prosody volume=\"+20dB\">a</prosody></speak>",
       "line 1, column 25: <prosody> volume \"+20dB\" is 10, outside 0..4"},
      {"bad-15 below silence", "<speak><prosody volume=\"-150%\">a</prosody></speak>",
       "line 1, column 25: <prosody> volume \"-150%\" is -0.5, outside 0..4"},
      {"bad-16 after an entity", "<speak>Tom &amp; Jeri <prosody volume=\"loudest\">a</prosody></speak>",
       "line 1, column 40: <prosody> volume \"loudest\" is none"},
      {"bad-17 the second attribute", "<speak><prosody rate=\"fast\" pitch=\"higher\">a</prosody></speak>",
       "line 1, column 36: <prosody> pitch \"higher\" is none"},
      {"bad-18 nested inside a good one",
       "<speak><prosody rate=\"fast\"><s>un <prosody volume=\"1.2.3\">dau</prosody></s></prosody></speak>",
       "line 1, column 52: <prosody> volume \"1.2.3\" is none"},
      {"bad-19 too many digits", "<speak><prosody rate=\"" + std::string(400, '9') + "%\">a</prosody></speak>",
       "line 1, column 23: <prosody> rate \"" + std::string(400, '9') + "%\" is outside 0.25..4"},
  };
  // Range errors quote the computed value where there is one: +20dB is a factor of 10, and -150%
  // is 1 - 1.5, or -0.5. A pitch of -100% or -130Hz leaves no positive frequency to take a
  // logarithm of, and 400 nines overflow a double, so those messages give the range alone.
  for (const Case &c : cases) {
    std::string error;
    EXPECT_TRUE(prosody_spans(c.ssml, &error).empty()) << c.name;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

/* The tokenizer puts a span's prosody on its tokens, only where it is not
** the plain one. */
TEST(HostInput, ProsodyReachesTheTokens) {
  std::string error;
  std::vector<TextSpan> spans = prosody_spans(
      "<speak>un <prosody rate=\"fast\" pitch=\"+2st\">dau</prosody> <prosody volume=\"soft\">tri</prosody></speak>",
      &error);
  ASSERT_EQ(error, "");
  Utterance *utt = utt_new(nullptr);
  Relation *tokens = host_tokenize(utt, spans);
  // The flags say whether the token carries the feature at all, and the values say what a reader
  // gets when the plain value is the fallback. Setting rate and pitch on dau must not bring a
  // volume with them.
  struct Want {
    const char *name;
    bool rate, pitch, volume;
    double rate_value, pitch_value, volume_value;
  } const want[] = {
      {"un", false, false, false, 1, 0, 1},
      {"dau", true, true, false, 1.5, 2, 1},
      {"tri", false, false, true, 1, 0, 0.5},
  };
  std::size_t i = 0;
  for (Item *t = tokens->head; t != nullptr; t = t->next, ++i) {
    // Stops at a surplus token before want is indexed past its end.
    ASSERT_LT(i, std::size(want));
    const Features *f = t->contents->features;
    EXPECT_STREQ(feature_text_or(f, "name", ""), want[i].name);
    EXPECT_EQ(has_feature(f, "prosody_rate") != 0, want[i].rate) << want[i].name;
    EXPECT_EQ(has_feature(f, "prosody_pitch") != 0, want[i].pitch) << want[i].name;
    EXPECT_EQ(has_feature(f, "prosody_volume") != 0, want[i].volume) << want[i].name;
    // A missing feature and one stored with the plain value look the same here, which is why
    // presence is checked separately above. The comparison is made in float, the type the features
    // are read as.
    EXPECT_FLOAT_EQ(feature_float_or(f, "prosody_rate", 1.0f), want[i].rate_value) << want[i].name;
    EXPECT_FLOAT_EQ(feature_float_or(f, "prosody_pitch", 0.0f), want[i].pitch_value) << want[i].name;
    EXPECT_FLOAT_EQ(feature_float_or(f, "prosody_volume", 1.0f), want[i].volume_value) << want[i].name;
  }
  // The loop alone would pass if tokens were missing from the end, so the count is checked too.
  EXPECT_EQ(i, std::size(want));
  destroy_utterance(utt);
}

// Leading blanks are skipped and an XML declaration counts as SSML, but a stray < inside plain
// text does not.
TEST(HostInput, LooksLikeSsml) {
  EXPECT_TRUE(input_looks_like_ssml("  <speak>x</speak>"));
  EXPECT_TRUE(input_looks_like_ssml("<?xml version=\"1.0\"?><speak/>"));
  EXPECT_FALSE(input_looks_like_ssml("a < b"));
  EXPECT_FALSE(input_looks_like_ssml(""));
}

}  // namespace
