/*
** caradel-standin: its phone map against the voice's phoneset, and a run on
** a small corpus checked against the voice's own analysis of each sentence
** and against the WAV files written beside the labels; the labels with
** context and their index, and recordings at several settings, the same
** for any number of processes.
*/
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voice_test.h"
#include "tests/support/files.h"
#include "tools/voicebuild/labels.h"

namespace {

// Runs the tool as a child process on small corpora in a scratch directory, then judges it by its
// exit status, its printed output and the files it leaves. voice_args() gives the options the runs
// share and standin() starts the tool. The expected phones come from Standin::Segments(), which
// analyses the same sentence inside the test process, so labels are compared with a separate run
// of the analysis. le() reads WAV header fields and samples, wav_samples() builds on it, and
// f0_at() measures pitch from those samples.
const std::string kMapPath = std::string(CARADEL_SOURCE_DIR) + "/tools/standin/phone_map.txt";

// args is appended as it stands, so callers put their own quotes round each path.
CommandResult standin(const std::string &args) {
  return run_command(std::string("'") + CARADEL_STANDIN_TOOL + "' " + args);
}

// The result has no trailing space, so whatever a caller appends must begin with one. Some tests
// append a second --plugin or --map and count on the later one taking effect.
std::string voice_args() {
  return std::string("--plugin '") + CARADEL_PLUGIN_PATH + "' --voice '" + CARADEL_VOICE_DIR + "' --map '" +
         kMapPath + "'";
}

/* First field of every line that is not blank or a comment. */
std::vector<std::string> first_fields(const std::string &path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line, word;
  while (std::getline(in, line)) {
    // The cut comes before the field is read, so a line holding only a comment becomes empty and
    // yields no field, while "aa x # note" yields "aa".
    if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    if (fields >> word) out.push_back(word);
  }
  return out;
}

// Little-endian number of up to four bytes, built from the highest byte down: 0x40 0x1F gives
// 0x1F, then 0x1F40, which is 8000. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the result. There is no bounds check, so callers check the size first.
std::uint32_t le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(StandinMap, CoversExactlyThePhoneset) {
  std::vector<std::string> mapped = first_fields(kMapPath);
  std::vector<std::string> phones = first_fields(std::string(CARADEL_SOURCE_DIR) + "/data/phoneset.txt");
  // Stops here if the phoneset was not read in full; two empty lists would otherwise compare equal
  // below.
  ASSERT_EQ(phones.size(), 47u);
  std::set<std::string> mapped_set(mapped.begin(), mapped.end());
  // A set drops duplicates, so the two sizes differ as soon as one phone has two lines.
  EXPECT_EQ(mapped_set.size(), mapped.size()) << "a phone is mapped twice";
  EXPECT_EQ(mapped_set, std::set<std::string>(phones.begin(), phones.end()));

  std::ifstream in(kMapPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Without a '#', hash is npos and the substr below takes the whole line, so the phoneme is
    // still checked after the missing comment is reported.
    std::size_t hash = line.find('#');
    EXPECT_NE(hash, std::string::npos) << "no comment saying the sound: " << line;
    std::istringstream fields(line.substr(0, hash));
    std::string phone, mnemonic;
    fields >> phone;
    EXPECT_TRUE(static_cast<bool>(fields >> mnemonic)) << "no espeak-ng phoneme for " << phone;
  }
}

TEST(StandinCli, UsageAndLoadFailures) {
  ScratchDir dir;
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream(dir.path("c.txt")) << "Mae hi'n braf.\n";
  // Status 2 stands for a wrong command line, status 1 for arguments that are well formed but name
  // something that cannot be loaded.
  EXPECT_EQ(standin(voice_args() + " '" + dir.path("c.txt") + "'").status, 2) << "no --out";
  EXPECT_EQ(standin(voice_args() + " --out '" + dir.path("o") + "'").status, 2) << "no corpus";
  EXPECT_EQ(standin(voice_args() + " --bogus --out '" + dir.path("o") + "' '" + dir.path("c.txt") + "'").status, 2);
  EXPECT_EQ(standin(voice_args() + " --plugin '" + dir.path("none.so") + "' --out '" + dir.path("o") + "' '" +
                    dir.path("c.txt") + "'")
                .status,
            1)
      << "no plug-in there";
  std::ofstream(dir.path("bad_map.txt")) << "aa\n";
  EXPECT_EQ(standin(voice_args() + " --map '" + dir.path("bad_map.txt") + "' --out '" + dir.path("o") + "' '" +
                    dir.path("c.txt") + "'")
                .status,
            1)
      << "a map line without a phoneme";
}

// Adds to the loaded voice a way to get the expected phones of a sentence, pauses included, for
// comparison with the labels.
class Standin : public VoiceTest {
 protected:
  /* The phones of the voice's "Segment" relation for a UTF-8 sentence. */
  std::vector<std::string> Segments(const std::string &utf8) {
    std::vector<TextSpan> spans;
    std::string error, notes;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns a
    // vector.
    EXPECT_TRUE(read_input(utf8, InputOptions{}, &spans, &error, &notes)) << error;
    Utterance *utt = utt_new(voice_);
    host_analyse(utt, spans);
    std::vector<std::string> out;
    // An utterance without the relation gives an empty list instead of a null dereference.
    Val *rel = feature_value(utt->relations, "Segment");
    for (Item *s = rel != nullptr ? value_to_relation(rel)->head : nullptr; s != nullptr; s = s->next)
      out.push_back(feature_text_or(s->contents->features, "name", ""));
    // The names were copied into strings above, so they outlive the utterance, which is owned here
    // and must be destroyed.
    destroy_utterance(utt);
    return out;
  }
};

/* Two sentences, one of them two sentences long (an inner pause) and with a
** non-ASCII letter, around a comment, a blank line and a line the voice's
** encoding cannot hold: that one is skipped and keeps its number. */
TEST_F(Standin, LabelsEverySegmentOverTheWholeRecording) {
  ScratchDir dir;
  const std::vector<std::string> sentences = {"Aeth Siân i'r siop. Prynodd hi fara.",
                                              "Mae'r gath yn cysgu, wrth y tân."};
  // The comment and the blank line take no number: the first sentence is 0001, the two Chinese
  // characters 0002 and the last sentence 0003. The two spaces before the last sentence must not
  // show up in the index or in the labels.
  std::ofstream(dir.path("corpus.txt")) << "# a comment\n"
                                        << sentences[0] << "\n\n\u6f22\u5b57\n  " << sentences[1] << "\n";
  CommandResult r = standin(voice_args() + " --out '" + dir.path("out") + "' '" + dir.path("corpus.txt") + "'");
  // A skipped line is reported but does not make the run fail.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("skipped 0002"), std::string::npos) << r.output;

  const char *stems[] = {"0001", "0003"};
  EXPECT_EQ(read_file(dir.path("out/index.txt")), "0001\t" + sentences[0] + "\n0003\t" + sentences[1] + "\n");
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(stems[k]);
    std::string wav = read_file(dir.path("out/" + std::string(stems[k]) + ".wav"));
    // A 44-byte header and at least one 16-bit sample. This has to stop the test, since the reads
    // below index the header unchecked.
    ASSERT_GE(wav.size(), 44u + 2);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The size field leaves out itself and the four bytes before it. For 16000 bytes of samples
    // the file has 16044 bytes, this field holds 16036 and the one at offset 40 holds 16000.
    EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(wav, 16, 4), 16u);
    EXPECT_EQ(le(wav, 20, 2), 1u) << "PCM";
    EXPECT_EQ(le(wav, 22, 2), 1u) << "mono";
    const std::uint32_t rate = le(wav, 24, 4);
    EXPECT_GE(rate, 8000u);
    EXPECT_EQ(le(wav, 28, 4), rate * 2);
    EXPECT_EQ(le(wav, 32, 2), 2u);
    EXPECT_EQ(le(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le(wav, 40, 4), wav.size() - 44);
    // Two bytes a sample: 16000 bytes at 8000 Hz make one second.
    const double seconds = static_cast<double>(wav.size() - 44) / 2 / rate;

    std::ifstream lab(dir.path("out/" + std::string(stems[k]) + ".lab"));
    std::string line;
    ASSERT_TRUE(static_cast<bool>(std::getline(lab, line)));
    EXPECT_EQ(line, "# " + sentences[k]);
    std::vector<std::string> phones;
    double previous_end = 0;
    while (std::getline(lab, line)) {
      std::istringstream fields(line);
      double start = -1, end = -1;
      std::string phone;
      ASSERT_TRUE(static_cast<bool>(fields >> start >> end >> phone)) << line;
      EXPECT_GT(end, start) << line;
      // Segments may not overlap; the small slack only absorbs rounding in the parsed decimals. As
      // previous_end starts at 0, the first segment cannot start before the recording does.
      EXPECT_GE(start, previous_end - 1e-9) << line;
      previous_end = end;
      phones.push_back(phone);
    }
    std::vector<std::string> expected = Segments(sentences[k]);
    EXPECT_EQ(phones, expected);
    // The last label must end within 5 ms of the end of the audio, so neither a cut-off tail nor
    // labels running past the samples go unnoticed.
    EXPECT_NEAR(previous_end, seconds, 0.005);
    if (k == 0) {
      EXPECT_EQ(std::count(phones.begin(), phones.end(), "pau"), 3) << "start, inner end, end";
    }
  }
}

TEST(StandinCli, RejectsBadSettingsAndJobs) {
  ScratchDir dir;
  std::ofstream(dir.path("c.txt")) << "Mae hi'n braf.\n";
  // Complete and valid by itself, so a status of 2 below comes from the appended option. The
  // trailing space lets each case be added directly, and being last is what leaves the bare
  // "--jobs" without a value.
  const std::string run = voice_args() + " --out '" + dir.path("o") + "' '" + dir.path("c.txt") + "' ";
  const char *bad[] = {
      "--settings ''",                   /* none */
      "--settings x",                    /* no such setting */
      "--settings p100r150",             /* pitch past 99 */
      "--settings p40r50",               /* rate under 80 */
      "--settings p40r451",              /* rate past 450 */
      "--settings p040r150",             /* not as espeak-ng's numbers are written */
      "--settings p40",                  /* no rate */
      "--settings default,default",      /* twice */
      "--settings default,",             /* an empty name */
      "--settings default --settings p40r150", /* given twice */
      "--jobs 0",
      "--jobs x",
      "--jobs 257",
      "--jobs",
  };
  for (const char *args : bad) {
    SCOPED_TRACE(args);
    EXPECT_EQ(standin(run + args).status, 2);
  }
  // Settings and jobs must be checked before the output directory is created.
  EXPECT_FALSE(std::filesystem::exists(dir.path("o"))) << "nothing recorded";
}

/* Every file below dir, by its path relative to dir. */
std::map<std::string, std::string> tree(const std::string &dir) {
  // Relative paths as keys let two runs into different directories be compared with ==.
  // Directories themselves get no entry.
  std::map<std::string, std::string> out;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path().string());
  return out;
}

/* The samples of a 16-bit mono WAV file written by the stand-in. */
std::vector<std::int16_t> wav_samples(const std::string &path, std::uint32_t *rate) {
  std::string wav = read_file(path);
  std::vector<std::int16_t> out;
  // A file too short for a header gives no samples and leaves *rate untouched, so callers set it
  // to 0 beforehand.
  if (wav.size() < 44) return out;
  *rate = le(wav, 24, 4);
  // The cast to 16 bits restores the sign: 0xFFFF becomes -1. An odd last byte is ignored.
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) out.push_back(static_cast<std::int16_t>(le(wav, at, 2)));
  return out;
}

/* Fundamental frequency in the middle 40 ms of [start, end) seconds: the
** lag of the highest normalised autocorrelation between 70 and 400 Hz. */
double f0_at(const std::vector<std::int16_t> &x, std::uint32_t rate, double start, double end) {
  // half is 20 ms of samples. At 22050 Hz that is 441 samples on each side of the middle, and the
  // lags tried below run from 55 to 315.
  const long mid = std::lround((start + end) / 2 * rate), half = static_cast<long>(rate) / 50;
  // Clipped to the recording, so a segment near either end gets a shorter window rather than a
  // read outside the vector.
  const long a = std::max(0L, mid - half), b = std::min(static_cast<long>(x.size()), mid + half);
  long best_lag = 0;
  double best = -1;
  for (long lag = static_cast<long>(rate) / 400; lag <= static_cast<long>(rate) / 70; ++lag) {
    double num = 0, e1 = 0, e2 = 0;
    // Longer lags compare fewer pairs, as both samples must lie in the window. Dividing by the
    // energy of both stretches keeps that from favouring short lags.
    for (long i = a; i + lag < b; ++i) {
      num += static_cast<double>(x[i]) * x[i + lag];
      e1 += static_cast<double>(x[i]) * x[i];
      e2 += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    // The added 1 avoids dividing zero by zero on silence; r is then 0.
    const double r = num / std::sqrt(e1 * e2 + 1);
    // The strict comparison keeps the shortest of equally good lags, and so the higher frequency.
    if (r > best) best = r, best_lag = lag;
  }
  // A rate of 0 leaves only lag 0 to try, and the result is 0 rather than a division by zero.
  return best_lag > 0 ? static_cast<double>(rate) / best_lag : 0;
}

/* The JSON labels beside the .lab files: the same phones and times, the
** context of the voice's analysis, the audio's rate, and the index of the
** sentences written (a skipped one keeps its number out of it). */
TEST_F(Standin, WritesLabelsWithContextAndAnIndex) {
  ScratchDir dir;
  const std::vector<std::string> sentences = {"Mae'r gath yn cysgu, wrth y tân.", "Wyt ti'n dod?"};
  std::ofstream(dir.path("corpus.txt")) << sentences[0] << "\n\u6f22\u5b57\n" << sentences[1] << "\n";
  CommandResult r = standin(voice_args() + " --out '" + dir.path("out") + "' '" + dir.path("corpus.txt") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> files;
  std::string error;
  ASSERT_TRUE(labels_read_index(dir.path("out/index.json"), &files, &error)) << error;
  // With a single setting the files lie directly in the output directory, and the reader returns
  // their paths with that directory in front.
  EXPECT_EQ(files, (std::vector<std::string>{dir.path("out/0001.json"), dir.path("out/0003.json")}));
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    LabelledRecording rec;
    ASSERT_TRUE(labels_read(files[k], &rec, &error)) << error;
    const std::string stem = k == 0 ? "0001" : "0003";
    EXPECT_EQ(rec.text, sentences[k]);
    EXPECT_EQ(rec.audio, stem + ".wav");
    EXPECT_EQ(rec.speaker, "standin");
    EXPECT_EQ(rec.setting, "default");
    std::uint32_t rate = 0;
    const std::vector<std::int16_t> samples = wav_samples(dir.path("out/" + rec.audio), &rate);
    EXPECT_EQ(static_cast<std::uint32_t>(rec.sample_rate), rate);
    ASSERT_FALSE(rec.segments.empty());
    // The end time in the JSON must match the sample count to half a sample, far closer than the 5
    // ms allowed for the .lab file.
    EXPECT_NEAR(rec.segments.back().end * rate, static_cast<double>(samples.size()), 0.5);

    std::ifstream lab(dir.path("out/" + stem + ".lab"));
    std::string line;
    // Drops the first line, which holds the sentence and no times.
    std::getline(lab, line);
    std::vector<std::string> phones;
    for (const LabelSegment &s : rec.segments) {
      phones.push_back(s.phone);
      ASSERT_TRUE(static_cast<bool>(std::getline(lab, line)));
      std::istringstream fields(line);
      double start = -1, end = -1;
      std::string phone;
      fields >> start >> end >> phone;
      EXPECT_EQ(phone, s.phone);
      // Half a unit of the fourth decimal, so the .lab times may be the JSON times rounded to four
      // places.
      EXPECT_NEAR(start, s.start, 5e-5);
      EXPECT_NEAR(end, s.end, 5e-5);
    }
    EXPECT_EQ(phones, Segments(sentences[k]));
  }
  /* The first sentence: two phrases, "B" then "BB", each with its tone on
  ** its last syllable. */
  LabelledRecording first;
  ASSERT_TRUE(labels_read(files[0], &first, &error)) << error;
  std::map<int, std::string> breaks;
  std::set<int> toned_phrases;
  for (const LabelSegment &s : first.segments) {
    // Segments outside any word have a negative index and take no part in the phrase checks.
    if (s.word < 0) continue;
    // Each segment overwrites the entry, so the last one in a word decides the break kept for its
    // phrase.
    breaks[s.phrase] = s.brk;
    if (!s.tone.empty()) toned_phrases.insert(s.phrase);
  }
  EXPECT_EQ(breaks, (std::map<int, std::string>{{0, "B"}, {1, "BB"}}));
  EXPECT_EQ(toned_phrases, (std::set<int>{0, 1}));
}

/* Three settings: a directory each, listed in order by one index; each
** recording as in a run of one setting alone, the same bytes for 1 and 3
** processes; slower and lower, faster and higher as asked. */
TEST_F(Standin, SettingsGiveTheirOwnRecordingsTheSameForAnyNumberOfJobs) {
  ScratchDir dir;
  const std::vector<std::string> sentences = {"Mae'r haul yn tywynnu dros y bryniau heddiw.", "Dyna ni.",
                                              "Roedd sŵn y môr yn braf."};
  {
    // The inner scope closes the stream, so the whole corpus is written before the first run.
    std::ofstream corpus(dir.path("corpus.txt"));
    for (const std::string &s : sentences) corpus << s << "\n";
  }
  const std::string settings = " --settings default,p40r150,p60r200 '" + dir.path("corpus.txt") + "'";
  CommandResult one = standin(voice_args() + " --jobs 1 --out '" + dir.path("one") + "'" + settings);
  ASSERT_EQ(one.status, 0) << one.output;
  CommandResult three = standin(voice_args() + " --jobs 3 --out '" + dir.path("three") + "'" + settings);
  ASSERT_EQ(three.status, 0) << three.output;
  // The printed text must match too, so messages may depend neither on the order in which
  // processes finish nor on the output directory.
  EXPECT_EQ(three.output, one.output);
  EXPECT_NE(one.output.find("9 recordings written (3 sentences at 3 settings), 0 skipped"), std::string::npos)
      << one.output;
  const std::map<std::string, std::string> files = tree(dir.path("one"));
  // 1 + 3 * (1 + 9) = 31 files.
  EXPECT_EQ(files.size(), 1u + 3 * (1 + 3 * 3)) << "index.json; per setting index.txt and .wav .lab .json each";
  // Compared inside EXPECT_TRUE so that a failure does not print whole recordings.
  EXPECT_TRUE(files == tree(dir.path("three"))) << "the recordings depend on the number of processes";

  /* Alone, the default setting records the same bytes. */
  CommandResult alone = standin(voice_args() + " --out '" + dir.path("alone") + "' '" + dir.path("corpus.txt") + "'");
  ASSERT_EQ(alone.status, 0) << alone.output;
  for (const auto &[name, bytes] : tree(dir.path("alone"))) {
    // The top index names its files by where they lie, directly here but in a directory per
    // setting there, so its bytes differ.
    if (name == "index.json") continue;
    // count() is asked first because at() throws on a missing name.
    EXPECT_TRUE(files.count("default/" + name) == 1 && files.at("default/" + name) == bytes) << name;
  }

  std::vector<std::string> listed;
  std::string error;
  ASSERT_TRUE(labels_read_index(dir.path("one/index.json"), &listed, &error)) << error;
  std::vector<std::string> expected;
  for (const char *s : {"default", "p40r150", "p60r200"})
    for (const char *stem : {"0001", "0002", "0003"}) expected.push_back(dir.path("one/" + std::string(s) + "/" + stem + ".json"));
  EXPECT_EQ(listed, expected);

  for (std::size_t k = 0; k < sentences.size(); ++k) {
    SCOPED_TRACE(sentences[k]);
    std::map<std::string, double> seconds, f0;
    for (const char *s : {"default", "p40r150", "p60r200"}) {
      LabelledRecording rec;
      // The index runs setting by setting with the sentences inside, so the entry is 3 * setting +
      // sentence. For p60r200 and k = 1 that is 3 * 2 + 1 = 7, the file p60r200/0002.json.
      ASSERT_TRUE(labels_read(listed[3 * (s[0] == 'd' ? 0 : s[1] == '4' ? 1 : 2) + k], &rec, &error)) << error;
      EXPECT_EQ(rec.setting, s);
      EXPECT_EQ(rec.text, sentences[k]);
      EXPECT_EQ(read_file(dir.path("one/" + std::string(s) + "/index.txt")),
                "0001\t" + sentences[0] + "\n0002\t" + sentences[1] + "\n0003\t" + sentences[2] + "\n");
      std::uint32_t rate = 0;
      const std::vector<std::int16_t> x = wav_samples(dir.path("one/" + std::string(s) + "/" + rec.audio), &rate);
      seconds[s] = static_cast<double>(x.size()) / rate;
      /* The pitch of the longest vowel. */
      const LabelSegment *vowel = nullptr;
      // Judged by the first letter of the phone's name, with w and y counted because they are
      // vowels in Welsh. The longest gives the 40 ms window the best chance of lying wholly inside
      // steady voicing. The pointer refers into rec, so it is valid only within this pass of the
      // loop.
      for (const LabelSegment &seg : rec.segments)
        if (seg.word >= 0 && std::string("aeiouyw").find(seg.phone[0]) != std::string::npos &&
            (vowel == nullptr || seg.end - seg.start > vowel->end - vowel->start))
          vowel = &seg;
      ASSERT_NE(vowel, nullptr);
      f0[s] = f0_at(x, rate, vowel->start, vowel->end);
    }
    // Compared within one sentence, since lengths and vowels differ between sentences. A lower r
    // number must give a longer recording and a lower p number a lower pitch, with the default
    // strictly between the two in both.
    EXPECT_GT(seconds["p40r150"], seconds["default"]);
    EXPECT_GT(seconds["default"], seconds["p60r200"]);
    EXPECT_LT(f0["p40r150"], f0["default"]);
    EXPECT_LT(f0["default"], f0["p60r200"]);
  }
}

}  // namespace
