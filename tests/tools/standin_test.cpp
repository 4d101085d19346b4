/*
** caradel-standin: its phone map against the voice's phoneset, and a run on
** a small corpus checked against the voice's own analysis of each sentence
** and against the WAV files written beside the labels.
*/
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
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

namespace {

const std::string kMapPath = std::string(CARADEL_SOURCE_DIR) + "/tools/standin/phone_map.txt";

CommandResult standin(const std::string &args) {
  return run_command(std::string("'") + CARADEL_STANDIN_TOOL + "' " + args);
}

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
    if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    if (fields >> word) out.push_back(word);
  }
  return out;
}

std::uint32_t le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(StandinMap, CoversExactlyThePhoneset) {
  std::vector<std::string> mapped = first_fields(kMapPath);
  std::vector<std::string> phones = first_fields(std::string(CARADEL_SOURCE_DIR) + "/data/phoneset.txt");
  ASSERT_EQ(phones.size(), 47u);
  std::set<std::string> mapped_set(mapped.begin(), mapped.end());
  EXPECT_EQ(mapped_set.size(), mapped.size()) << "a phone is mapped twice";
  EXPECT_EQ(mapped_set, std::set<std::string>(phones.begin(), phones.end()));

  std::ifstream in(kMapPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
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
  std::ofstream(dir.path("c.txt")) << "Mae hi'n braf.\n";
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

class Standin : public VoiceTest {
 protected:
  /* The phones of the voice's "Segment" relation for a UTF-8 sentence. */
  std::vector<std::string> Segments(const std::string &utf8) {
    std::vector<TextSpan> spans;
    std::string error, notes;
    EXPECT_TRUE(read_input(utf8, InputOptions{}, &spans, &error, &notes)) << error;
    Utterance *utt = utt_new(voice_);
    host_analyse(utt, spans);
    std::vector<std::string> out;
    Val *rel = feature_value(utt->relations, "Segment");
    for (Item *s = rel != nullptr ? value_to_relation(rel)->head : nullptr; s != nullptr; s = s->next)
      out.push_back(feature_text_or(s->contents->features, "name", ""));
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
  std::ofstream(dir.path("corpus.txt")) << "# a comment\n"
                                        << sentences[0] << "\n\n\u6f22\u5b57\n  " << sentences[1] << "\n";
  CommandResult r = standin(voice_args() + " --out '" + dir.path("out") + "' '" + dir.path("corpus.txt") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("skipped 0002"), std::string::npos) << r.output;

  const char *stems[] = {"0001", "0003"};
  EXPECT_EQ(read_file(dir.path("out/index.txt")), "0001\t" + sentences[0] + "\n0003\t" + sentences[1] + "\n");
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(stems[k]);
    std::string wav = read_file(dir.path("out/" + std::string(stems[k]) + ".wav"));
    ASSERT_GE(wav.size(), 44u + 2);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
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
      EXPECT_GE(start, previous_end - 1e-9) << line;
      previous_end = end;
      phones.push_back(phone);
    }
    std::vector<std::string> expected = Segments(sentences[k]);
    EXPECT_EQ(phones, expected);
    EXPECT_NEAR(previous_end, seconds, 0.005);
    if (k == 0) {
      EXPECT_EQ(std::count(phones.begin(), phones.end(), "pau"), 3) << "start, inner end, end";
    }
  }
}

}  // namespace
