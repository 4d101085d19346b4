/*
** Fixtures of the unit search, planner and phone record tests: a voice
** registered on a database the test writes (or the development voice), an
** utterance analysed by it, and the steps from phone records to a plan.
*/
#ifndef CARADEL_TESTS_ENGINE_SPEECH_FIXTURE_H
#define CARADEL_TESTS_ENGINE_SPEECH_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/markup.h"
#include "engine/phone_records.h"
#include "engine/pipeline.h"
#include "engine/planner.h"
#include "engine/search.h"
#include "engine/unit_reader.h"
#include "engine/utt_build.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_selection.h"
#include "tools/devvoice.h"
#include "tools/phoneset_file.h"
#include "tools/voxdb_writer.h"

namespace speech_test {

/* The development voice's units: one per ordered pair of the 47 phones. */
inline const std::vector<VoxdbUnit> &dev_units(void) {
  static const std::vector<VoxdbUnit> units = [] {
    PhonesetFile phones;
    std::string error;
    if (!phoneset_load(CARADEL_SOURCE_DIR "/data/phoneset.txt", &phones, &error)) return std::vector<VoxdbUnit>{};
    return devvoice_units(phones);
  }();
  return units;
}

/* Writes units as a database file in dir; its path, or "" with a failure. */
inline std::string write_db(const ScratchDir &dir, const std::vector<VoxdbUnit> &units,
                            const std::string &name = "db") {
  std::string error, path = dir.path(name);
  EXPECT_TRUE(voxdb_write_file(path, units, VoxdbOptions{}, nullptr, &error)) << error;
  return path;
}

/* One utterance on its way to speech. */
struct Spoken {
  Utterance *utt = nullptr;
  PhoneTexts texts;
  std::vector<PhoneContext> phones;
  DiphoneGraph *graph = nullptr;
  SearchResult found;
  Plan plan;
  std::vector<std::string> missing;

  Spoken() = default;
  Spoken(const Spoken &) = delete;
  Spoken &operator=(const Spoken &) = delete;
  ~Spoken() {
    release_graph(graph);
    if (utt != nullptr) destroy_utterance(utt);
  }

  /* Index of the first pair named "l-r", or -1. */
  int pair(const std::string &name) const {
    for (std::size_t i = 0; i + 1 < phones.size(); ++i)
      if (std::string(phones[i].name) + "-" + phones[i + 1].name == name) return static_cast<int>(i);
    return -1;
  }
  /* The unit chosen for pair i, or kSearchNoUnit. */
  std::uint32_t unit_of_pair(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= found.pair_entry.size()) return kSearchNoUnit;
    std::int32_t e = found.pair_entry[i];
    return e < 0 ? kSearchNoUnit : found.units[e];
  }
};

/* The plug-in with a voice registered on a database (or voice directory)
** and the host's tables of that database open. */
class SpeechVoice {
 public:
  explicit SpeechVoice(const std::string &path) : voice_(path) {
    if (!voice_.ok()) return;
    const Val *db = feature_value(voice_.voice()->settings, "diphonedb");
    db_ = db != nullptr ? static_cast<const DiphoneDb *>(value_to_diphonedb(db)) : nullptr;
    char why[200] = "";
    tables_ok_ = db_ != nullptr && unit_tables_open(db_, &tables_, why, sizeof why) == 1;
    if (!tables_ok_) error_ = std::string("unit tables: ") + why;
  }

  bool ok() const { return voice_.ok() && tables_ok_; }
  std::string error() const { return voice_.ok() ? error_ : voice_.error(); }
  const UnitTables *tables() const { return &tables_; }
  const RegisteredVoice &voice() const { return voice_; }

  /* The text (ISO-8859-14) analysed by the voice's pipeline. */
  Utterance *analyse(const std::string &latin) const {
    Utterance *utt = utt_new(voice_.voice());
    host_analyse(utt, {TextSpan{latin, "", ""}});
    return utt;
  }

  int sample_rate() const {
    return feature_int_or(voice_.voice()->settings, "sample_rate", 22050);
  }

  /* Analyses the text and fills its phone records. */
  void records(const std::string &latin, Spoken *s) const {
    s->utt = analyse(latin);
    phone_records_fill(s->utt, &s->texts, &s->phones);
  }

  /* From phone records (already in *s) to the graph, the search and the plan. */
  void search_and_plan(Spoken *s, int beam = 50) const {
    s->graph = voice_.graph(s->phones);
    SearchScratch scratch;
    ASSERT_TRUE(search_units(s->graph, &tables_, s->phones.data(), s->phones.size(), beam,
                             &scratch, &s->found));
    PlanOptions o;
    o.sample_rate = sample_rate();
    ASSERT_TRUE(plan_build(s->phones.data(), s->phones.size(), s->found, &tables_, o, &s->plan,
                           &s->missing));
  }

  /* The whole way from text to plan. */
  void speak(const std::string &latin, Spoken *s, int beam = 50) const {
    records(latin, s);
    search_and_plan(s, beam);
  }

  /* The first unit of the diphone "l-r", or kSearchNoUnit. */
  std::uint32_t first_unit(const std::string &name) const {
    std::int32_t k = unit_tables_find_diphone(&tables_, name.c_str());
    std::uint32_t first, count;
    if (k < 0 || !unit_tables_diphone_units(&tables_, static_cast<std::uint32_t>(k), &first, &count))
      return kSearchNoUnit;
    return first;
  }

  /* "l-r" of a unit, "?" for an unknown one. */
  std::string diphone_of(std::uint32_t unit) const {
    PhoneContext l, r;
    if (!unit_tables_phones(&tables_, unit, &l, &r)) return "?";
    return std::string(l.name) + "-" + r.name;
  }

 private:
  RegisteredVoice voice_;
  const DiphoneDb *db_ = nullptr;
  UnitTables tables_{};
  bool tables_ok_ = false;
  std::string error_;
};

}  // namespace speech_test

#endif
