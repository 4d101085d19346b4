/*
** caradel-train-durations on a speaker whose timings follow a known rule:
** stressed segments last a standard deviation over the phone's mean, the
** others half of one under. The trained tree must find the rule, keep the
** statistics as they stand and write tables the build accepts.
*/
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "host/markup.h"
#include "host/pipeline.h"
#include "host/utt_build.h"
#include "lang/durations.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voice_test.h"
#include "text/iso8859_14.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ToolRun {
  int status;
  std::string out;
};

ToolRun run(const std::string &cmd) {
  ToolRun r{-1, ""};
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class TrainDurations : public VoiceTest {
 protected:
  /* Writes DIR/index.txt and one .lab per sentence of the corpus, timed by
  ** the rule; pauses last 100 ms. */
  void WriteLabels(const ScratchDir &dir, int sentences) {
    std::ifstream corpus(CARADEL_SOURCE_DIR "/data/corpus/welsh_speech.txt");
    std::ofstream index(dir.path("index.txt"));
    int n = 0;
    for (std::string line; n < sentences && std::getline(corpus, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<TextSpan> spans;
      std::string error, notes;
      ASSERT_TRUE(read_input(line, InputOptions{}, &spans, &error, &notes)) << error;
      Utterance *utt = utt_new(voice_);
      host_analyse(utt, spans);
      char id[16];
      std::snprintf(id, sizeof id, "%04d", ++n);
      index << id << '\t' << line << '\n';
      std::ofstream lab(dir.path(std::string(id) + ".lab"));
      lab << "# " << line << '\n';
      double t = 0;
      for (Item *s = find_relation(utt, "Segment")->head; s != nullptr; s = s->next) {
        const char *name = feature_text_or(s->contents->features, "name", "");
        double ms = 100;
        if (std::string(name) != "pau") {
          const ZdurStat *st = zdur_stats_find(&zdur_cart_welsh, name);
          const bool stressed = path_int(s, "R:SylStructure.parent.stress") > 0;
          ms = st->mean + st->sd * (stressed ? 1.0 : -0.5);
        }
        char row[96];
        std::snprintf(row, sizeof row, "%.4f %.4f %s\n", t, t + ms / 1000, name);
        lab << row;
        t += ms / 1000;
      }
      destroy_utterance(utt);
    }
  }
};

TEST_F(TrainDurations, LearnsTheSpeakersRule) {
  ScratchDir dir;
  WriteLabels(dir, 60);
  const std::string out = dir.path("durations.txt");
  ToolRun r = run(std::string("'") + CARADEL_TRAIN_TOOL + "' --plugin '" CARADEL_PLUGIN_PATH "' --voice '" +
              CARADEL_VOICE_DIR + "' --labels '" + dir.path("") + "' --stats '" CARADEL_SOURCE_DIR
              "/data/durations.txt' --out '" + out + "' --min-leaf 5 --held-out-every 4");
  ASSERT_EQ(r.status, 0) << r.out;

  /* On held-out sentences the tree beats the phone means by far. */
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("RMSE ([0-9.]+) ms \\(phone means: ([0-9.]+) ms\\)")))
      << r.out;
  EXPECT_LT(std::stod(m[1]), std::stod(m[2]) / 4) << r.out;
  /* The stress question is the one that tells the rule. */
  const std::string trained = slurp(out);
  EXPECT_NE(trained.find("? =R:SylStructure.parent.stress "), std::string::npos) << trained;

  /* Everything before the tree is copied as it stands, and the build's
  ** generator takes the result. */
  const std::string given = slurp(CARADEL_SOURCE_DIR "/data/durations.txt");
  EXPECT_EQ(trained.substr(0, trained.find("[tree]")), given.substr(0, given.find("[tree]")));
  ToolRun gen = run(std::string("'") + CARADEL_GEN_DURATIONS + "' '" + out + "' '" + dir.path("out.cpp") + "'");
  EXPECT_EQ(gen.status, 0) << gen.out;
}

TEST_F(TrainDurations, UsageAndBadLabels) {
  const std::string tool = std::string("'") + CARADEL_TRAIN_TOOL + "'";
  EXPECT_EQ(run(tool).status, 2);
  EXPECT_EQ(run(tool + " --help").status, 0);
  EXPECT_EQ(run(tool + " --labels").status, 2);
  ToolRun missing = run(tool + " --plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
                    "' --labels /nonexistent --stats '" CARADEL_SOURCE_DIR "/data/durations.txt' --out /dev/null");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("/nonexistent"), std::string::npos) << missing.out;
}

}  // namespace
