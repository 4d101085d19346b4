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
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"
#include "lang/durations.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voice_test.h"
#include "tests/support/files.h"
#include "core/iso8859_14.h"

namespace {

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
  CommandResult r = run_command(std::string("'") + CARADEL_TRAIN_TOOL + "' --plugin '" CARADEL_PLUGIN_PATH "' --voice '" +
              CARADEL_VOICE_DIR + "' --labels '" + dir.path("") + "' --stats '" CARADEL_SOURCE_DIR
              "/data/durations.txt' --out '" + out + "' --min-leaf 5 --held-out-every 4");
  ASSERT_EQ(r.status, 0) << r.output;

  /* On held-out sentences the tree beats the phone means by far. */
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("RMSE ([0-9.]+) ms \\(phone means: ([0-9.]+) ms\\)")))
      << r.output;
  EXPECT_LT(std::stod(m[1]), std::stod(m[2]) / 4) << r.output;
  /* The stress question is the one that tells the rule. */
  const std::string trained = read_file(out);
  EXPECT_NE(trained.find("? =R:SylStructure.parent.stress "), std::string::npos) << trained;

  /* Everything before the tree is copied as it stands, and the build's
  ** generator takes the result. */
  const std::string given = read_file(CARADEL_SOURCE_DIR "/data/durations.txt");
  EXPECT_EQ(trained.substr(0, trained.find("[tree]")), given.substr(0, given.find("[tree]")));
  CommandResult gen = run_command(std::string("'") + CARADEL_GEN_DURATIONS + "' '" + out + "' '" + dir.path("out.cpp") + "'");
  EXPECT_EQ(gen.status, 0) << gen.output;
}

TEST_F(TrainDurations, UsageAndBadLabels) {
  const std::string tool = std::string("'") + CARADEL_TRAIN_TOOL + "'";
  EXPECT_EQ(run_command(tool).status, 2);
  EXPECT_EQ(run_command(tool + " --help").status, 0);
  EXPECT_EQ(run_command(tool + " --labels").status, 2);
  CommandResult missing = run_command(tool + " --plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
                    "' --labels /nonexistent --stats '" CARADEL_SOURCE_DIR "/data/durations.txt' --out /dev/null");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("/nonexistent"), std::string::npos) << missing.output;
}

}  // namespace
