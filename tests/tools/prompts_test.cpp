/*
** caradel-prompts on two small corpora and a small word list: the held-out
** sentences, the diphone inventory against one the test works out from the
** voice's pronunciations, the prompts' coverage recounted from their own
** analysis, every carrier needed, and the same bytes on every run.
*/
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/engine_fixture.h"
#include "tools/voicebuild/labels.h"

namespace {

// Supplies the plugin and voice that every run shares, so a test passes only the options it
// varies. The text in args is appended as it stands, so callers put their own quotes around paths.
CommandResult prompts_tool(const std::string &args) {
  return run_command(std::string("'") + CARADEL_PROMPTS_TOOL + "' --plugin '" + CARADEL_PLUGIN_PATH + "' --voice '" +
                     CARADEL_VOICE_DIR + "' " + args);
}

/* Lines that are not comments. */
std::vector<std::string> data_lines(const std::string &path) {
  // Blank lines are dropped too, and only a '#' in the first column marks a comment. A file that
  // cannot be opened gives an empty list instead of a failure, so callers have to check what they
  // get back.
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// Seven sentences here and four in the next list put index 9 of the joined corpus at the third
// sentence of kCorpusB. Adding or removing a sentence before it changes which one the test expects
// to be held out.
const std::vector<std::string> kCorpusA = {"Mae hi'n braf heddiw.", "Aeth Siân i'r siop.", "Dw i wedi blino.",
                                           "Mae'r te yn barod.",   "Roedd y gêm yn dda.", "Bydd hi'n oer yfory.",
                                           "Wyt ti'n dod?"};
const std::vector<std::string> kCorpusB = {"Canodd y côr.", "Mae'r gath yn cysgu.", "Prynodd hi fara.",
                                           "Dyna ni."};
/* "BBC" reads as three letters and is left out; "Caerdydd" is read lower-cased. */
const std::vector<std::string> kWords = {"bara", "dyna", "tân", "cath", "nos", "haf", "llyn", "BBC", "Caerdydd", "ci"};

/* Min 3 and the contexts of caradel-prompts, recounted here: stressed when
** either phone's syllable is, phrase-final when the left phone lies in its
** phrase's last syllable and the right one there too or in the pause. */
struct Count {
  int n = 0;
  // Each occurrence is entered once in the first pair and once in the second, so in[0] + in[1] and
  // in[2] + in[3] both equal n.
  std::array<int, 4> in{}; /* unstressed, stressed, medial, final */
};
using Counts = std::map<std::string, Count>;

// Adds the diphones of one prompt with sign +1, or takes the same ones out again with -1, which
// lets the test drop a carrier without recounting the rest.
void count_diphones(const std::vector<LabelSegment> &segs, int sign, Counts *counts) {
  // Later segments overwrite earlier ones, so each phrase ends up with the word and syllable of
  // its last non-pause segment. This pass has to finish before the pairs can be classed as final
  // or medial.
  std::map<int, std::pair<int, int>> last;
  for (const LabelSegment &s : segs)
    if (s.word >= 0) last[s.phrase] = {s.word, s.syllable};
  // Written as i + 1 < size because size() - 1 would wrap round on an empty list.
  for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
    const LabelSegment &a = segs[i], &b = segs[i + 1];
    const bool stressed = (a.word >= 0 && a.stress == 1) || (b.word >= 0 && b.stress == 1);
    // If a phrase ends in a one-syllable word with phones k, o, r, then k-o, o-r and r-pau are
    // final, while the pair leading into k is medial because its left phone belongs to an earlier
    // word.
    const bool final = a.word >= 0 && last[a.phrase] == std::make_pair(a.word, a.syllable) &&
                       (b.word < 0 || (b.word == a.word && b.syllable == a.syllable));
    Count &c = (*counts)[a.phone + "-" + b.phone];
    c.n += sign;
    c.in[stressed ? 1 : 0] += sign;
    c.in[final ? 3 : 2] += sign;
  }
}

// Puts text through the fixture's engine_, so the expected inventory and counts are worked out
// apart from what the tool reports.
class Prompts : public EngineTest {
 protected:
  EngineText text_of(const std::string &utf8) {
    EngineText text;
    EngineTextOptions plain;
    plain.markup = EngineMarkup::kPlain;
    std::string error, notes;
    EXPECT_TRUE(engine_read_text(utf8, plain, &text, &error, &notes)) << error;
    return text;
  }
  // The labels are taken before the utterance is freed, and the caller is left with nothing to
  // release.
  std::vector<LabelSegment> segments(const std::string &utf8) {
    Utterance *utt = engine_utterance(engine_, text_of(utf8));
    std::vector<LabelSegment> segs = labels_from_utterance(utt);
    engine_utterance_free(utt);
    return segs;
  }
  /* The word as the voice reads it, its phones; empty when it reads as
  ** no word or several. */
  std::vector<std::string> phones(const std::string &word) {
    std::vector<EngineToken> tokens = engine_words(engine_, text_of(word));
    // Both tests are needed: the text may split into several tokens, and a single token may be
    // read as several words.
    if (tokens.size() != 1 || tokens[0].words.size() != 1) return {};
    std::string pron, error;
    EXPECT_TRUE(engine_pronounce(engine_, tokens[0].words[0], &pron, &error)) << error;
    std::vector<std::string> out;
    std::istringstream in(pron);
    // Skips "-" tokens and strips trailing digits, so a token such as a1 becomes a. The names must
    // match the phone names in the labels, since both are joined into diphone keys that are
    // compared later.
    for (std::string p; in >> p;) {
      if (p == "-") continue;
      while (!p.empty() && p.back() >= '0' && p.back() <= '9') p.pop_back();
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(Prompts, CoverTheWordListsDiphonesWithNoCarrierToSpare) {
  ScratchDir dir;
  {
    // The inner block closes the three streams, so their contents are on disk before the tool
    // reads them.
    std::ofstream a(dir.path("a.txt")), b(dir.path("b.txt")), w(dir.path("words.txt"));
    // Comments, blank lines and leading spaces are mixed in on purpose; the prompts are later
    // compared with the bare sentences.
    a << "# a comment\n";
    for (const std::string &s : kCorpusA) a << s << "\n\n";
    b << "   \n# another\n";
    for (const std::string &s : kCorpusB) b << "  " << s << "\n";
    for (const std::string &s : kWords) w << s << "\n";
  }
  const std::string args = "--words '" + dir.path("words.txt") + "' --corpus '" + dir.path("a.txt") +
                           "' --corpus '" + dir.path("b.txt") + "' --prompts '" + dir.path("p.txt") +
                           "' --heldout '" + dir.path("h.txt") + "' --inventory '" + dir.path("i.txt") + "'";
  CommandResult r = prompts_tool(args);
  ASSERT_EQ(r.status, 0) << r.output;

  /* The tenth sentence of the two corpora together is held out. */
  std::vector<std::string> corpus = kCorpusA;
  corpus.insert(corpus.end(), kCorpusB.begin(), kCorpusB.end());
  EXPECT_EQ(data_lines(dir.path("h.txt")), std::vector<std::string>{corpus[9]});
  const std::vector<std::string> prompts = data_lines(dir.path("p.txt"));
  // Requires at least one carrier after the ten kept sentences, and keeps the indexing and the
  // iterator offset below within bounds.
  ASSERT_GT(prompts.size(), corpus.size() - 1);
  // k falls one behind i after the held-out sentence, so corpus[10] is compared with prompts[9].
  for (std::size_t i = 0, k = 0; i < corpus.size(); ++i) {
    if (i == 9) continue;
    EXPECT_EQ(prompts[k++], corpus[i]);
  }
  const std::vector<std::string> carriers(prompts.begin() + static_cast<long>(corpus.size() - 1), prompts.end());
  const std::set<std::string> words(kWords.begin(), kWords.end());
  for (const std::string &c : carriers) {
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), '.') << c;
    std::istringstream in(c.substr(0, c.size() - 1));
    int n = 0;
    for (std::string w; in >> w; ++n) EXPECT_EQ(words.count(w), 1u) << w << " in " << c;
    EXPECT_GE(n, 1);
    // No --carrier-words is passed in this run, so five is the limit that holds without the
    // option.
    EXPECT_LE(n, 5) << c;
    EXPECT_EQ(c.find("BBC"), std::string::npos) << "a word the voice reads as three";
  }

  /* The inventory: inside the words, across boundaries, beside pauses. */
  std::set<std::string> expected, initial, final;
  for (const std::string &w : kWords) {
    std::vector<std::string> p = phones(w);
    if (p.empty()) continue;
    initial.insert(p.front());
    final.insert(p.back());
    for (std::size_t i = 0; i + 1 < p.size(); ++i) expected.insert(p[i] + "-" + p[i + 1]);
  }
  for (const std::string &x : final) {
    expected.insert(x + "-pau");
    for (const std::string &y : initial) expected.insert(x + "-" + y);
  }
  for (const std::string &y : initial) expected.insert("pau-" + y);

  // Corpus sentences and carriers both count towards coverage; the held-out sentence is not among
  // the prompts.
  Counts counts;
  for (const std::string &p : prompts) count_diphones(segments(p), +1, &counts);
  std::set<std::string> listed;
  for (const std::string &row : data_lines(dir.path("i.txt"))) {
    std::istringstream fields(row);
    std::string name, ctx[4];
    int in_prompts = -1;
    long in_words = -1;
    // The four context columns follow the order of Count::in, and "-" stands for a context that is
    // not required of that diphone.
    ASSERT_TRUE(static_cast<bool>(fields >> name >> in_prompts >> in_words >> ctx[0] >> ctx[1] >> ctx[2] >> ctx[3]))
        << row;
    SCOPED_TRACE(row);
    listed.insert(name);
    const Count &c = counts[name];
    EXPECT_EQ(in_prompts, c.n);
    EXPECT_GE(in_prompts, 3);
    for (int k = 0; k < 4; ++k) {
      if (ctx[k] == "-") continue;
      EXPECT_EQ(std::stoi(ctx[k]), c.in[static_cast<std::size_t>(k)]);
      EXPECT_GE(std::stoi(ctx[k]), 1) << "a context the word list has, never met";
    }
  }
  EXPECT_EQ(listed, expected);
  EXPECT_NE(r.output.find("covered: " + std::to_string(expected.size()) + " of " + std::to_string(expected.size()) +
                          " at least once, " + std::to_string(expected.size()) + " at least 3 times, " +
                          std::to_string(expected.size()) + " also in every context"),
            std::string::npos)
      << r.output;

  /* Without any one carrier some diphone falls short. */
  std::map<std::string, std::array<bool, 4>> allowed;
  // Reads the rows again for the required contexts alone; the two skips pass over the numeric
  // columns.
  for (const std::string &row : data_lines(dir.path("i.txt"))) {
    std::istringstream fields(row);
    std::string name, skip, ctx;
    fields >> name >> skip >> skip;
    for (int k = 0; k < 4 && fields >> ctx; ++k) allowed[name][static_cast<std::size_t>(k)] = ctx != "-";
  }
  for (const std::string &c : carriers) {
    SCOPED_TRACE(c);
    // Each carrier is removed from a fresh copy of the full counts, so the carriers are judged one
    // at a time.
    Counts without = counts;
    count_diphones(segments(c), -1, &without);
    bool short_of = false;
    // Only listed diphones matter here. A carrier is needed if removing it takes one of them from
    // 3 to 2, say, or empties a required context.
    for (const auto &[name, ok] : allowed) {
      const Count &n = without[name];
      short_of = short_of || n.n < 3;
      for (std::size_t k = 0; k < 4; ++k) short_of = short_of || (ok[k] && n.in[k] == 0);
    }
    EXPECT_TRUE(short_of) << "a carrier to spare";
  }

  /* The same bytes again. */
  const std::string p1 = read_file(dir.path("p.txt")), h1 = read_file(dir.path("h.txt")),
                    i1 = read_file(dir.path("i.txt"));
  // The second run writes to the same paths, which is why the first run's files were read into
  // memory beforehand.
  CommandResult again = prompts_tool(args);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output, r.output);
  EXPECT_EQ(read_file(dir.path("p.txt")), p1);
  EXPECT_EQ(read_file(dir.path("h.txt")), h1);
  EXPECT_EQ(read_file(dir.path("i.txt")), i1);
}

TEST(PromptsCli, UsageAndInputFailures) {
  ScratchDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // case runs.
  std::ofstream(dir.path("c.txt")) << "Mae hi'n braf.\n";
  std::ofstream(dir.path("w.txt")) << "bara\n";
  const std::string outs = " --prompts '" + dir.path("p") + "' --heldout '" + dir.path("h") + "' --inventory '" +
                           dir.path("i") + "'";
  const std::string words = " --words '" + dir.path("w.txt") + "'", corpus = " --corpus '" + dir.path("c.txt") + "'";
  struct Case {
    const char *name;
    std::string args;
    int status;
  };
  // Status 2 is expected for a command line that is incomplete or has a bad option or value, and 1
  // for a well-formed one that names an unreadable input. Each row has a single fault, so the
  // status can be traced to it.
  const std::vector<Case> cases = {
      {"cli-100 no word list", corpus + outs, 2},
      {"cli-110 no corpus", words + outs, 2},
      {"cli-120 no inventory", words + corpus + " --prompts p --heldout h", 2},
      {"cli-130 minimum 0", words + corpus + outs + " --min 0", 2},
      {"cli-140 one-word carriers", words + corpus + outs + " --carrier-words 1", 2},
      {"cli-150 not a number", words + corpus + outs + " --min three", 2},
      {"cli-160 unknown option", words + corpus + outs + " --fast x", 2},
      {"cli-170 option without value", words + corpus + outs + " --min", 2},
      {"cli-180 unreadable word list", " --words '" + dir.path("none.txt") + "'" + corpus + outs, 1},
      {"cli-190 unreadable corpus", words + " --corpus '" + dir.path("none.txt") + "'" + outs, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prompts_tool(c.args).status, c.status);
  }
}

}  // namespace
