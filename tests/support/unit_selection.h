/*
** The unit-selection inputs as a host reaches them: the plug-in loaded and a
** voice registered, its "diphone_graph_func", phone records filled from the
** phoneset file, and release of a graph the way a host frees it.
*/
#ifndef CARADEL_TESTS_UNIT_SELECTION_H
#define CARADEL_TESTS_UNIT_SELECTION_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "voice_cy_caradel.h"

/* The phoneset columns a graph and the costs read, as texts. */
struct PhoneFeatures {
  std::string vc, cvox, ctype;
};

/* Phone name -> features, read from data/phoneset.txt (columns: phone vc vlng
** vheight vfront vrnd ctype cplace cvox). Empty when the file does not read.
** The map lives for the process, so its texts may back phone records. */
inline const std::map<std::string, PhoneFeatures> &phoneset_features(void) {
  static const std::map<std::string, PhoneFeatures> table = [] {
    std::map<std::string, PhoneFeatures> t;
    std::FILE *f = std::fopen(CARADEL_SOURCE_DIR "/data/phoneset.txt", "r");
    if (f == nullptr) return t;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (line[0] == '#') continue;
      char c[9][16];
      if (std::sscanf(line, "%15s %15s %15s %15s %15s %15s %15s %15s %15s", c[0], c[1], c[2], c[3],
                      c[4], c[5], c[6], c[7], c[8]) == 9)
        t[c[0]] = PhoneFeatures{c[1], c[8], c[6]}; /* vc, cvox, ctype */
    }
    std::fclose(f);
    return t;
  }();
  return table;
}

/* A record for phone `name` with its vc, cvox and ctype texts, measure 1 and
** every other field zero or null. A name not in the phoneset gets the
** features of a voiceless fricative. The name text must outlive the record. */
inline PhoneContext phone_record(const char *name) {
  static const PhoneFeatures fricative{"-", "-", "f"};
  const auto &table = phoneset_features();
  auto it = table.find(name);
  const PhoneFeatures &pf = it == table.end() ? fricative : it->second;
  PhoneContext p{};
  p.measure = 1.0f;
  p.name = name;
  p.vc = pf.vc.c_str();
  p.cvox = pf.cvox.c_str();
  p.ctype = pf.ctype.c_str();
  return p;
}

/* Records for a whitespace-separated phone sequence. The names are kept in
** *storage, which must outlive the records and must not grow afterwards. */
inline std::vector<PhoneContext> phone_records(const std::string &phones,
                                               std::vector<std::string> *storage) {
  storage->clear();
  std::size_t at = 0;
  while (at < phones.size()) {
    std::size_t end = phones.find(' ', at);
    if (end == std::string::npos) end = phones.size();
    if (end > at) storage->push_back(phones.substr(at, end - at));
    at = end + 1;
  }
  std::vector<PhoneContext> records;
  for (const std::string &s : *storage) records.push_back(phone_record(s.c_str()));
  return records;
}

/* What a host does with a graph it owns: frees each entry's host block, the
** entry array and the graph (all from the process heap). */
inline void release_graph(DiphoneGraph *graph) {
  if (graph == nullptr) return;
  for (std::int32_t i = 0; i < graph->entry_count; ++i) std::free(graph->entries[i].host_block);
  std::free(graph->entries);
  std::free(graph);
}

/* The voice's graph function, from its "diphone_graph_func" userdata value;
** null when the feature is absent or of another type. */
inline DiphoneGraphFn graph_function_of(const Voice *voice) {
  const Val *v = feature_value(voice->settings, "diphone_graph_func");
  if (v == nullptr || value_type(v) != VAL_USERDATA) return nullptr;
  return reinterpret_cast<DiphoneGraphFn>(value_to_userdata(v));
}

/* The plug-in loaded and one voice registered from `voice_path` (a voice
** directory or a database file). ok() tells whether both worked; error()
** says why not. */
class RegisteredVoice {
 public:
  explicit RegisteredVoice(const std::string &voice_path) {
    if (!plugin_open(CARADEL_PLUGIN_PATH, &plugin_, &error_)) return;
    voice_ = plugin_.register_voice(voice_path.c_str());
    if (voice_ == nullptr) {
      error_ = "register_voice(" + voice_path + ") gave null";
      return;
    }
    graph_ = graph_function_of(voice_);
    if (graph_ == nullptr) error_ = "no userdata feature \"diphone_graph_func\"";
  }
  ~RegisteredVoice() {
    if (voice_ != nullptr) plugin_.unregister_voice(voice_);
    if (plugin_.handle != nullptr) plugin_close(&plugin_);
  }
  RegisteredVoice(const RegisteredVoice &) = delete;
  RegisteredVoice &operator=(const RegisteredVoice &) = delete;

  bool ok() const { return graph_ != nullptr; }
  const std::string &error() const { return error_; }
  Voice *voice() const { return voice_; }
  DiphoneGraphFn graph_function() const { return graph_; }

  /* The graph of `phones`; the caller releases it with release_graph. */
  DiphoneGraph *graph(const std::vector<PhoneContext> &phones) const {
    return graph_(voice_, phones.data(), static_cast<std::int32_t>(phones.size()));
  }

  /* Sets the voice's "tb_min_distance"; a negative value removes it. */
  void set_traceback_distance(int t) const {
    if (t < 0)
      remove_feature(voice_->settings, "tb_min_distance");
    else
      put_int_feature(voice_->settings, "tb_min_distance", t);
  }

 private:
  LoadedPlugin plugin_;
  Voice *voice_ = nullptr;
  DiphoneGraphFn graph_ = nullptr;
  std::string error_;
};

/* The five join costs, each taken from a graph entry whose right phone
** selects it: ah (vowel), r, l (glide), s (voiceless), b (other). */
struct JoinCosts {
  JoinCostFn vowel = nullptr, r = nullptr, glide = nullptr, voiceless = nullptr, other = nullptr;
  TargetCostFn target = nullptr;
};

/* Fills *out from one graph of "pau ah r l s b" over the voice. Returns false
** when the graph lacks one of the five entries. */
inline bool join_costs_of(const RegisteredVoice &voice, JoinCosts *out) {
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("pau ah r l s b", &names);
  DiphoneGraph *g = voice.graph(phones);
  bool ok = g != nullptr && g->entry_count == 5;
  if (ok) {
    out->vowel = g->entries[0].join_cost;
    out->r = g->entries[1].join_cost;
    out->glide = g->entries[2].join_cost;
    out->voiceless = g->entries[3].join_cost;
    out->other = g->entries[4].join_cost;
    out->target = g->target_cost;
  }
  release_graph(g);
  return ok && out->vowel && out->r && out->glide && out->voiceless && out->other && out->target;
}

#endif
