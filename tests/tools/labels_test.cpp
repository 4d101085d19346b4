/*
** The label format of recordings: a good file read field by field, every
** malformed case refused naming the file and the field, the writer's text
** read back unchanged, the recordings index, and the labels of an analysed
** utterance against the engine's own analysis.
*/
#include "tools/voicebuild/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

/* Two phrases: "Dyna," (two syllables, tone H) and "braf." (tone L); the
** word between them has no phones (index 1 unused), a gap before "braf". */
const std::string kGood = R"({
  "format": "caradel-labels 1",
  "text": "Dyna, braf.",
  "audio": "0001.wav",
  "sample_rate": 22050,
  "speaker": "standin",
  "setting": "p40r150",
  "segments": [
    {"phone": "pau", "start": 0.000, "end": 0.050},
    {"phone": "d", "start": 0.050, "end": 0.110, "word": 0, "syllable": 0, "stress": 1, "phrase": 0, "break": "B"},
    {"phone": "ax", "start": 0.110, "end": 0.180, "word": 0, "syllable": 0, "stress": 1, "phrase": 0, "break": "B"},
    {"phone": "n", "start": 0.180, "end": 0.240, "word": 0, "syllable": 1, "stress": 0, "phrase": 0, "break": "B", "tone": "H"},
    {"phone": "ah", "start": 0.240, "end": 0.300, "word": 0, "syllable": 1, "stress": 0, "phrase": 0, "break": "B", "tone": "H"},
    {"phone": "b", "start": 0.320, "end": 0.380, "word": 2, "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L"},
    {"phone": "r", "start": 0.380, "end": 0.440, "word": 2, "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L"},
    {"phone": "aa", "start": 0.440, "end": 0.560, "word": 2, "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L"},
    {"phone": "v", "start": 0.560, "end": 0.600, "word": 2, "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L"},
    {"phone": "pau", "start": 0.600, "end": 0.700}
  ]
}
)";

/* kGood with each `find` (present once) replaced. */
std::string edited(const std::vector<std::pair<std::string, std::string>> &edits) {
  // The edits run in order on the same text, so a later `find` is matched against what the earlier
  // edits left. In labels-430 the text of "d" gains a tone first, and the text of "ax" is still
  // found once afterwards.
  std::string text = kGood;
  for (const auto &[find, replace] : edits) {
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. A `find`
    // that is absent fails the test here and leaves the text as it was.
    std::size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    // A second match would make it unclear which segment was edited, and the index in the expected
    // error depends on that. When the first search fails, npos + 1 wraps to 0 and this search
    // fails too, so an absent `find` is reported once.
    EXPECT_EQ(text.find(find, at + 1), std::string::npos) << "not unique: " << find;
    if (at != std::string::npos) text.replace(at, find.size(), replace);
  }
  return text;
}

// The body of a segment without its braces, so that a case can append a field to it, as labels-400
// does with "pitch". The times make the string unique in kGood. This is the first phone of word 0,
// syllable 0, in a syllable that has no tone.
const std::string kD = R"("phone": "d", "start": 0.050, "end": 0.110, "word": 0, "syllable": 0, "stress": 1, "phrase": 0, "break": "B")";
// The other phone of the syllable that kD begins. Changing only one of the two makes the syllable
// disagree with itself, and the error falls on this one, segments[2], since it comes second.
const std::string kAx = R"("phone": "ax", "start": 0.110, "end": 0.180, "word": 0, "syllable": 0, "stress": 1, "phrase": 0, "break": "B")";
// The second phone of syllable 1, which ends phrase 0 and so carries the tone. Its neighbour "n"
// holds the same syllable, stress and tone, so a change here is measured against segments[3].
const std::string kAh = R"("phone": "ah", "start": 0.240, "end": 0.300, "word": 0, "syllable": 1, "stress": 0, "phrase": 0, "break": "B", "tone": "H")";
// The last phone before the closing pause. A value that goes back here is compared with "aa" at
// word 2, phrase 1, and no later phone can give a second error.
const std::string kV = R"("phone": "v", "start": 0.560, "end": 0.600, "word": 2, "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L")";
// Braces included, since the case that uses it replaces the whole object. The phone alone would
// not do as a search text: "pau" is also the first segment.
const std::string kLastPau = R"({"phone": "pau", "start": 0.600, "end": 0.700})";
/* A complete file but for its segments. */
const std::string kHead = R"({"format": "caradel-labels 1", "text": "a", "audio": "a.wav", "sample_rate": 8000,
  "speaker": "s", "setting": "x", "segments": )";

// Three segments stand for the different shapes: 0 is a pause, 3 lies in the syllable that carries
// its phrase's tone, and 5 follows a gap.
TEST(LabelsRead, GoodFileFieldByField) {
  ScratchDir dir;
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before labels_read opens it.
  std::ofstream(dir.path("0001.json")) << kGood;
  LabelledRecording rec;
  std::string error;
  ASSERT_TRUE(labels_read(dir.path("0001.json"), &rec, &error)) << error;
  EXPECT_EQ(rec.text, "Dyna, braf.");
  EXPECT_EQ(rec.audio, "0001.wav");
  EXPECT_EQ(rec.sample_rate, 22050);
  EXPECT_EQ(rec.speaker, "standin");
  EXPECT_EQ(rec.setting, "p40r150");
  // Fatal on a mismatch, because the lines below index up to segment 5.
  ASSERT_EQ(rec.segments.size(), 10u);
  const LabelSegment &pau = rec.segments[0];
  EXPECT_EQ(pau.phone, "pau");
  // The pause has no context fields in the file. Absence reads as -1 for the numbers and as an
  // empty string for the break, which keeps it apart from word 0, syllable 0 and phrase 0.
  EXPECT_EQ(pau.word, -1);
  EXPECT_EQ(pau.syllable, -1);
  EXPECT_EQ(pau.phrase, -1);
  EXPECT_EQ(pau.brk, "");
  const LabelSegment &n = rec.segments[3];
  EXPECT_EQ(n.phone, "n");
  EXPECT_DOUBLE_EQ(n.start, 0.180);
  EXPECT_DOUBLE_EQ(n.end, 0.240);
  EXPECT_EQ(n.word, 0);
  EXPECT_EQ(n.syllable, 1);
  EXPECT_EQ(n.stress, 0);
  EXPECT_EQ(n.phrase, 0);
  EXPECT_EQ(n.brk, "B");
  EXPECT_EQ(n.tone, "H");
  EXPECT_EQ(rec.segments[1].tone, "") << "no tone before the phrase's last syllable";
  const LabelSegment &b = rec.segments[5];
  // The word index is taken from the file as it stands: it goes from 0 to 2 here, and the skipped
  // 1 is no error.
  EXPECT_EQ(b.word, 2);
  EXPECT_EQ(b.phrase, 1);
  EXPECT_EQ(b.brk, "BB");
  EXPECT_EQ(b.tone, "L");
  EXPECT_DOUBLE_EQ(b.start, 0.320) << "a gap after the segment before is allowed";
}

// One malformed file, used for the labels reader and for the index reader. The error is searched
// for as a substring, so it may be just the part of the message that matters.
struct BadCase {
  const char *name;
  std::string text;
  const char *error; /* after "FILE: " */
};

// The checks in the loop are not fatal, so one failing case does not hide those after it, and the
// trace names the case.
TEST(LabelsRead, RefusesEveryMalformedFieldNamingIt) {
  // Where segments disagree, the error names the later one. In labels-420 only "d" has a tone, so
  // "ax", segments[2], is refused. In labels-430 both have it and the syllable is consistent; the
  // fault shows at "n", segments[3], where phrase 0 goes on after a toned syllable. A case that
  // breaks one rule must keep the others: labels-490 moves "v" to word 3 as well as phrase 0, else
  // the phrase would differ within word 2, and it takes break "B" to suit phrase 0.
  const std::vector<BadCase> cases = {
      {"labels-100 not JSON", edited({{R"("format")", "format"}}), "not JSON"},
      {"labels-110 not an object", "[1, 2]\n", "not a JSON object"},
      {"labels-120 no format", edited({{R"("format": "caradel-labels 1",)", ""}}), "format: missing"},
      {"labels-130 another format", edited({{"caradel-labels 1", "caradel-labels 2"}}),
       "format: \"caradel-labels 2\" is not \"caradel-labels 1\""},
      {"labels-140 unknown field", edited({{R"("speaker": "standin",)", R"("speaker": "standin", "mood": "calm",)"}}),
       "mood: unknown field"},
      {"labels-150 no text", edited({{R"("text": "Dyna, braf.",)", ""}}), "text: missing"},
      {"labels-160 text a number", edited({{R"("Dyna, braf.")", "7"}}), "text: must be a string"},
      {"labels-170 text empty", edited({{R"("Dyna, braf.")", R"("")"}}), "text: must not be empty"},
      {"labels-180 audio a number", edited({{R"("0001.wav")", "1"}}), "audio: must be a string"},
      {"labels-190 rate not an integer", edited({{"22050", "22050.5"}}), "sample_rate: must be an integer"},
      {"labels-200 rate zero", edited({{"22050", "0"}}), "sample_rate: must be positive"},
      {"labels-210 rate a string", edited({{"22050", R"("22050")"}}), "sample_rate: must be an integer"},
      {"labels-220 speaker empty", edited({{R"("standin")", R"("")"}}), "speaker: must not be empty"},
      {"labels-230 no setting", edited({{R"("setting": "p40r150",)", ""}}), "setting: missing"},
      {"labels-240 segments not an array", kHead + "{}}", "segments: must be an array"},
      {"labels-250 no segments", kHead + "[]}", "segments: must not be empty"},
      {"labels-260 segment not an object", kHead + "[1]}", "segments[0]: must be an object"},
      {"labels-270 no phone", edited({{R"({"phone": "d", )", "{"}}), "segments[1].phone: missing"},
      {"labels-280 phone empty", edited({{R"("phone": "d")", R"("phone": "")"}}),
       "segments[1].phone: must not be empty"},
      {"labels-290 start a string", edited({{R"("phone": "d", "start": 0.050)", R"("phone": "d", "start": "0.050")"}}),
       "segments[1].start: must be a number"},
      {"labels-300 start negative", edited({{R"("start": 0.000)", R"("start": -0.010)"}}),
       "segments[0].start: must be 0 or more"},
      {"labels-310 end before start", edited({{R"("start": 0.110, "end": 0.180)", R"("start": 0.110, "end": 0.100)"}}),
       "segments[2].end: must be after the start"},
      {"labels-320 overlap", edited({{R"("phone": "b", "start": 0.320)", R"("phone": "b", "start": 0.290)"}}),
       "segments[5].start: before the end of the segment before"},
      {"labels-330 pause with a word",
       edited({{kLastPau, R"({"phone": "pau", "start": 0.600, "end": 0.700, "word": 3, "syllable": 0, "stress": 0,)"
                          R"( "phrase": 1, "break": "BB"})"}}),
       "segments[9].word: a pause (\"pau\") has no word context"},
      {"labels-340 phone without context", edited({{kV, R"("phone": "v", "start": 0.560, "end": 0.600)"}}),
       "segments[8].word: missing (only a pause has no word)"},
      {"labels-350 no syllable", edited({{kD, R"("phone": "d", "start": 0.050, "end": 0.110, "word": 0, "stress": 1,)"
                                                R"( "phrase": 0, "break": "B")"}}),
       "segments[1].syllable: missing"},
      {"labels-360 no break", edited({{kD, R"("phone": "d", "start": 0.050, "end": 0.110, "word": 0, "syllable": 0,)"
                                             R"( "stress": 1, "phrase": 0)"}}),
       "segments[1].break: missing"},
      {"labels-370 word negative", edited({{kD, R"("phone": "d", "start": 0.050, "end": 0.110, "word": -1,)"
                                                  R"( "syllable": 0, "stress": 1, "phrase": 0, "break": "B")"}}),
       "segments[1].word: must be 0 or more"},
      {"labels-380 stress 2", edited({{kD, R"("phone": "d", "start": 0.050, "end": 0.110, "word": 0, "syllable": 0,)"
                                             R"( "stress": 2, "phrase": 0, "break": "B")"}}),
       "segments[1].stress: must be 0 or 1"},
      {"labels-390 unknown break", edited({{kD, R"("phone": "d", "start": 0.050, "end": 0.110, "word": 0,)"
                                                  R"( "syllable": 0, "stress": 1, "phrase": 0, "break": "X")"}}),
       "segments[1].break: must be \"B\" or \"BB\""},
      {"labels-400 unknown segment field", edited({{kD, kD + R"(, "pitch": 100)"}}),
       "segments[1].pitch: unknown field"},
      {"labels-410 tone empty", edited({{kAh, R"("phone": "ah", "start": 0.240, "end": 0.300, "word": 0,)"
                                               R"( "syllable": 1, "stress": 0, "phrase": 0, "break": "B", "tone": "")"}}),
       "segments[4].tone: must not be empty"},
      {"labels-420 tone on part of a syllable", edited({{kD, kD + R"(, "tone": "H")"}}),
       "segments[2].tone: differs within a syllable"},
      {"labels-430 tone before the phrase's end", edited({{kD, kD + R"(, "tone": "H")"}, {kAx, kAx + R"(, "tone": "H")"}}),
       "segments[3].tone: on a syllable that does not end its phrase"},
      {"labels-440 stress within a syllable", edited({{kAx, R"("phone": "ax", "start": 0.110, "end": 0.180, "word": 0,)"
                                                             R"( "syllable": 0, "stress": 0, "phrase": 0, "break": "B")"}}),
       "segments[2].stress: differs within a syllable"},
      {"labels-450 break within a phrase", edited({{kAx, R"("phone": "ax", "start": 0.110, "end": 0.180, "word": 0,)"
                                                          R"( "syllable": 0, "stress": 1, "phrase": 0, "break": "BB")"}}),
       "segments[2].break: differs within a phrase"},
      {"labels-460 phrase within a word", edited({{kAh, R"("phone": "ah", "start": 0.240, "end": 0.300, "word": 0,)"
                                                         R"( "syllable": 1, "stress": 0, "phrase": 1, "break": "B", "tone": "H")"}}),
       "segments[4].phrase: differs within a word"},
      {"labels-470 syllable goes back", edited({{kAh, R"("phone": "ah", "start": 0.240, "end": 0.300, "word": 0,)"
                                                       R"( "syllable": 0, "stress": 0, "phrase": 0, "break": "B", "tone": "H")"}}),
       "segments[4].syllable: goes back"},
      {"labels-480 word goes back", edited({{kV, R"("phone": "v", "start": 0.560, "end": 0.600, "word": 1,)"
                                                 R"( "syllable": 0, "stress": 1, "phrase": 1, "break": "BB", "tone": "L")"}}),
       "segments[8].word: goes back"},
      {"labels-490 phrase goes back", edited({{kV, R"("phone": "v", "start": 0.560, "end": 0.600, "word": 3,)"
                                                  R"( "syllable": 0, "stress": 1, "phrase": 0, "break": "B")"}}),
       "segments[8].phrase: goes back"},
  };
  ScratchDir dir;
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same path, and truncation removes the text of the case before, so a
    // short file does not keep the tail of a longer one.
    const std::string path = dir.path("bad.json");
    std::ofstream(path, std::ios::trunc) << c.text;
    // A fresh recording and error for each case, so neither a field nor a message can carry over
    // from the last one.
    LabelledRecording rec;
    std::string error;
    EXPECT_FALSE(labels_read(path, &rec, &error));
    // Searching backwards from position 0 can match only at the very start, so the message must
    // begin with the path and not merely contain it.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  LabelledRecording rec;
  std::string error;
  EXPECT_FALSE(labels_read(dir.path("none.json"), &rec, &error));
  // Nothing wrote this file. The whole message is compared here, as no field is involved.
  EXPECT_EQ(error, dir.path("none.json") + ": cannot be read");
}

/* A recording as a forced alignment could give it: times at odd sample
** positions, a text that needs escaping, two phrases and their tones. */
LabelledRecording sample_recording() {
  LabelledRecording rec;
  // The quotes, the backslash and the tab must be escaped in JSON, and the accented Welsh letters
  // take more than one byte in UTF-8.
  rec.text = "Dywedodd \"Siân\" \\ ŵyn\tâ thân.";
  rec.audio = "takes/0007.wav";
  rec.speaker = "Mererid";
  rec.setting = "natural";
  // Set before the loop, which divides by it to turn sample positions into seconds.
  rec.sample_rate = 48000;
  // The end of each segment in samples. The first, 4801, is 0.1000208333... s at 48000 Hz, which
  // no short decimal holds exactly.
  const long ends[] = {4801, 7333, 12001, 15997, 20011, 23999, 30001};
  const char *phones[] = {"pau", "d", "ax", "w", "eh", "d", "pau"};
  long start = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    LabelSegment s;
    s.phone = phones[i];
    s.start = static_cast<double>(start) / rec.sample_rate;
    s.end = static_cast<double>(ends[i]) / rec.sample_rate;
    // Each segment starts at the sample where the one before ended, so there is neither gap nor
    // overlap.
    start = ends[i];
    // The first and last segments are pauses and keep the context they were constructed with.
    if (i > 0 && i < 6) {
      // Phones 1 and 2 are word 0 in phrase 0, with one syllable each; phones 3 to 5 are the
      // single syllable of word 4 in phrase 1. The jump from 0 to 4 stands for words without
      // phones.
      s.word = i < 3 ? 0 : 4;
      s.syllable = i == 2 ? 1 : 0;
      s.stress = i == 1 ? 1 : 0;
      s.phrase = i < 3 ? 0 : 1;
      s.brk = i < 3 ? "B" : "BB";
      // Tones go only on syllables that end a phrase: "ax" ends phrase 0, and "w eh d" is all of
      // phrase 1, so its three phones share one tone. A tone on "d" at index 1 would be refused.
      if (i == 2) s.tone = "H";
      if (i >= 3) s.tone = "L*";
    }
    rec.segments.push_back(s);
  }
  return rec;
}

TEST(LabelsWrite, WrittenAndReadBackUnchanged) {
  ScratchDir dir;
  const LabelledRecording rec = sample_recording();
  std::string error;
  ASSERT_TRUE(labels_write(dir.path("0007.json"), rec, &error)) << error;
  // The file must hold exactly the text of labels_json, so a test of that text also holds for what
  // is on disk.
  EXPECT_EQ(read_file(dir.path("0007.json")), labels_json(rec));
  LabelledRecording back;
  ASSERT_TRUE(labels_read(dir.path("0007.json"), &back, &error)) << error;
  EXPECT_EQ(back.text, rec.text);
  EXPECT_EQ(back.audio, rec.audio);
  EXPECT_EQ(back.speaker, rec.speaker);
  EXPECT_EQ(back.setting, rec.setting);
  EXPECT_EQ(back.sample_rate, rec.sample_rate);
  // Fatal, since the loop indexes both lists by the same number.
  ASSERT_EQ(back.segments.size(), rec.segments.size());
  for (std::size_t i = 0; i < rec.segments.size(); ++i) {
    SCOPED_TRACE(i);
    const LabelSegment &a = rec.segments[i], &b = back.segments[i];
    EXPECT_EQ(b.phone, a.phone);
    /* Microseconds keep the sample positions. */
    EXPECT_EQ(std::lround(b.start * rec.sample_rate), std::lround(a.start * rec.sample_rate));
    // An error of half a microsecond is 0.024 of a sample at 48000 Hz, far below the half sample
    // that would change the rounding. For example 4801 samples, written as 0.100021 s, come back
    // as 4801.008 and round to 4801.
    EXPECT_EQ(std::lround(b.end * rec.sample_rate), std::lround(a.end * rec.sample_rate));
    // The tolerance is half a microsecond, the most that rounding to whole microseconds can move a
    // time.
    EXPECT_NEAR(b.end, a.end, 5e-7);
    EXPECT_EQ(b.word, a.word);
    EXPECT_EQ(b.syllable, a.syllable);
    EXPECT_EQ(b.stress, a.stress);
    EXPECT_EQ(b.phrase, a.phrase);
    EXPECT_EQ(b.brk, a.brk);
    EXPECT_EQ(b.tone, a.tone);
  }
  // The times read back are the rounded ones and may differ from those in `rec`, so this shows
  // that rounding them again changes nothing: repeated reading and writing does not drift.
  EXPECT_EQ(labels_json(back), labels_json(rec)) << "the same text again";
}

// The writer applies the format's rules before it writes, so a recording the reader would refuse
// does not reach the disk.
TEST(LabelsWrite, RefusesARecordingThatBreaksARule) {
  ScratchDir dir;
  LabelledRecording rec = sample_recording();
  rec.segments[3].stress = 1; /* w of a syllable whose e is unstressed */
  // With these values segments 3 and 4 are in syllable 0 of word 4, and their stresses, 1 and 0,
  // are all that sets them against each other. The error names segments[4], the later of the two.
  rec.segments[4].stress = 0;
  rec.segments[4].word = 4;
  rec.segments[3].syllable = rec.segments[4].syllable = 0;
  std::string error;
  EXPECT_FALSE(labels_write(dir.path("x.json"), rec, &error));
  // The rule's message is the same one the reader gives in labels-440; the writer puts the path
  // and "not written: " before it.
  EXPECT_EQ(error, dir.path("x.json") + ": not written: segments[4].stress: differs within a syllable");
  EXPECT_FALSE(std::filesystem::exists(dir.path("x.json")));
}

// The index stores names relative to its own directory, and reading joins them to that directory
// again. None of the listed files is created here, so neither call may require that they exist.
TEST(LabelsIndex, ListsTheLabelsFilesInOrder) {
  ScratchDir dir;
  const std::vector<std::string> files = {"default/0001.json", "default/0003.json", "p40r150/0001.json"};
  std::string error;
  ASSERT_TRUE(labels_write_index(dir.path("index.json"), files, &error)) << error;
  std::vector<std::string> back;
  ASSERT_TRUE(labels_read_index(dir.path("index.json"), &back, &error)) << error;
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], dir.path(files[i]));
  ASSERT_TRUE(labels_write_index(dir.path("empty.json"), {}, &error)) << error;
  // `back` still holds the three names of the read before, so finding it empty afterwards shows
  // that the reader replaces the list and does not append to it.
  ASSERT_TRUE(labels_read_index(dir.path("empty.json"), &back, &error)) << error;
  EXPECT_TRUE(back.empty());
}

// An entry is refused by its position: in index-150 the first name is good and the second is
// empty, so the error is at recordings[1]. One bad entry refuses the whole index.
TEST(LabelsIndex, RefusesMalformedIndexesNamingTheField) {
  const std::vector<BadCase> cases = {
      {"index-100 not JSON", "{\"format\": ", "not JSON"},
      {"index-110 not an object", "[]", "(top): not a JSON object"},
      {"index-120 another format", R"({"format": "caradel-labels 1", "recordings": []})",
       "format: \"caradel-labels 1\" is not \"caradel-recordings 1\""},
      {"index-130 no recordings", R"({"format": "caradel-recordings 1"})", "recordings: missing"},
      {"index-140 recordings not an array", R"({"format": "caradel-recordings 1", "recordings": "a.json"})",
       "recordings: must be an array"},
      {"index-150 an empty name", R"({"format": "caradel-recordings 1", "recordings": ["a.json", ""]})",
       "recordings[1]: must be a file name"},
      {"index-160 a number", R"({"format": "caradel-recordings 1", "recordings": [1]})",
       "recordings[0]: must be a file name"},
      {"index-170 an absolute path", R"({"format": "caradel-recordings 1", "recordings": ["/tmp/a.json"]})",
       "recordings[0]: must be relative to the index's directory"},
      {"index-180 unknown field", R"({"format": "caradel-recordings 1", "recordings": [], "speaker": "x"})",
       "speaker: unknown field"},
  };
  ScratchDir dir;
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("index.json");
    std::ofstream(path, std::ios::trunc) << c.text;
    // Filled beforehand so that the check below proves the list is cleared on failure. A caller
    // that overlooks the result then finds no stale names, and no good names read before a bad
    // one.
    std::vector<std::string> files = {"left over"};
    std::string error;
    EXPECT_FALSE(labels_read_index(path, &files, &error));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

/* The labels of the voice's utterance hold what the engine's analysis of
** the same text says, phone for phone: word, syllable, stress, phrase,
** break and tone, pauses without context. */
TEST(LabelsFromUtterance, AgreeWithTheEnginesAnalysis) {
  std::string error;
  // One engine serves both sentences and is closed after the loop.
  Engine *engine = engine_open(CARADEL_PLUGIN_PATH, CARADEL_VOICE_DIR, &error);
  ASSERT_NE(engine, nullptr) << error;
  const char *sentences[] = {"Aeth Siân i'r siop, ond roedd hi ar gau. Prynodd hi fara.", "Wyt ti'n dod?"};
  for (const char *sentence : sentences) {
    SCOPED_TRACE(sentence);
    EngineText text;
    EngineTextOptions plain;
    plain.markup = EngineMarkup::kPlain;
    std::string notes;
    ASSERT_TRUE(engine_read_text(sentence, plain, &text, &error, &notes)) << error;
    Utterance *utt = engine_utterance(engine, text);
    std::vector<LabelSegment> segs = labels_from_utterance(utt);
    // The utterance is freed before the labels are looked at, so they must hold their own copies
    // and nothing that points into it.
    engine_utterance_free(utt);
    // This analyses the text a second time, so the comparison also relies on the engine giving the
    // same result for the same text.
    const EngineAnalysis analysis = engine_analyse(engine, text);

    // The counts include pauses on both sides. Fatal, because the loop below reads
    // analysis.segments at the index of the label.
    ASSERT_EQ(segs.size(), analysis.segments.size());
    // Only phones that belong to a word come here, in spoken order; the analysis keeps no pauses
    // within its words.
    std::vector<LabelSegment> expected;
    // Declared outside the phrase loop, so words are numbered through the whole utterance, while
    // syllables start again from 0 in each word.
    int word_index = 0;
    for (std::size_t p = 0; p < analysis.phrases.size(); ++p) {
      const EnginePhrase &phrase = analysis.phrases[p];
      for (const EngineWord &word : phrase.words) {
        for (std::size_t y = 0; y < word.syllables.size(); ++y) {
          for (const std::string &phone : word.syllables[y].phones) {
            LabelSegment e;
            e.phone = phone;
            e.word = word_index;
            e.syllable = static_cast<int>(y);
            e.stress = word.syllables[y].stress;
            e.phrase = static_cast<int>(p);
            e.brk = phrase.brk;
            e.tone = word.syllables[y].endtone;
            expected.push_back(e);
          }
        }
        // Counted even when the word gave no phones. Such a word adds nothing to `expected` but
        // uses up its number, which is how a gap in the word indices arises.
        ++word_index;
      }
    }
    // `i` runs over all segments and `k` only over those with a word. For pause, phone, phone,
    // pause, `i` goes from 0 to 3 while `k` takes 0 and 1.
    std::size_t k = 0;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(segs[i].phone, analysis.segments[i].phone);
      if (segs[i].phone == kLabelsPause) {
        EXPECT_EQ(segs[i].word, -1);
        EXPECT_EQ(segs[i].phrase, -1);
        // Leaves `k` alone, since a pause has no entry in `expected`; moving it would compare
        // every later phone with the wrong one.
        continue;
      }
      // Stops before reading past the end when the labels have more phones than the words of the
      // analysis.
      ASSERT_LT(k, expected.size());
      const LabelSegment &e = expected[k++];
      EXPECT_EQ(segs[i].phone, e.phone);
      EXPECT_EQ(segs[i].word, e.word);
      EXPECT_EQ(segs[i].syllable, e.syllable);
      EXPECT_EQ(segs[i].stress, e.stress);
      EXPECT_EQ(segs[i].phrase, e.phrase);
      EXPECT_EQ(segs[i].brk, e.brk);
      EXPECT_EQ(segs[i].tone, e.tone);
    }
    // The loop catches surplus labels; this catches the reverse, phones of the analysis that no
    // label matched.
    EXPECT_EQ(k, expected.size());

    /* With times they make a recording the format accepts. */
    LabelledRecording rec;
    rec.text = sentence;
    rec.audio = "x.wav";
    rec.speaker = "standin";
    rec.setting = "default";
    rec.sample_rate = 22050;
    rec.segments = segs;
    // Placeholder times of a tenth of a second each. The end of segment i and the start of i + 1
    // come from the same product, so they are the same double and rounding cannot make an overlap:
    // segment 2 ends and segment 3 starts at exactly 0.1 * 3.
    for (std::size_t i = 0; i < segs.size(); ++i) {
      rec.segments[i].start = 0.1 * static_cast<double>(i);
      rec.segments[i].end = 0.1 * static_cast<double>(i + 1);
    }
    // The rules are checked in memory without a file, so the context of real sentences is held to
    // the same order and agreement rules as the hand-written cases.
    EXPECT_TRUE(labels_check(rec, &error)) << error;
  }
  engine_close(engine);
}

}  // namespace
