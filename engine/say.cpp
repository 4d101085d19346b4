/*
** engine_say: text to audio, sentence by sentence. Each sentence of the
** text is analysed as an utterance of its own; its stretches from one
** pause to the next get their phone records, the voice's diphone graph,
** the unit search and a plan, which the joiner plays and the prosody
** stream turns into the output, with the timings of its words and phones.
** Only the sentence in hand and the timings not yet handed on are kept.
*/
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/join.h"
#include "engine/phone_records.h"
#include "engine/pipeline.h"
#include "engine/plan.h"
#include "engine/planner.h"
#include "engine/prosody.h"
#include "engine/search.h"
#include "engine/sentences.h"
#include "engine/unit_reader.h"
#include "engine/unit_store.h"
#include "engine/utt_build.h"
#include "voice_cy_caradel.h"

namespace {

constexpr int kDefaultBeam = 50;

/* Seconds of the calling thread's processor time. */
double thread_seconds(void) {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/* Adds the time from its making to its end to *into (may be null). */
class StageTimer {
 public:
  explicit StageTimer(double *into) : into_(into), start_(thread_seconds()) {}
  ~StageTimer() {
    if (into_ != nullptr) *into_ += thread_seconds() - start_;
  }

 private:
  double *into_;
  double start_;
};

/* What the engine needs of the voice to speak, read once per call. */
struct SpeakingVoice {
  DiphoneDb *db = nullptr;
  DiphoneGraphFn graph = nullptr;
  int beam = kDefaultBeam;
  int rate = 0;           /* Hz */
  double stretch = 1.0;   /* "duration_stretch" */
  std::string silence = "pau";
};

bool speaking_voice(const Voice *voice, SpeakingVoice *out, std::string *error) {
  const Features *s = voice->settings;
  const Val *db = feature_value(s, "diphonedb");
  if (db == nullptr || value_type(db) != VAL_DIPHONEDB) {
    *error = "the voice has no unit database (no \"diphonedb\")";
    return false;
  }
  out->db = static_cast<DiphoneDb *>(value_to_diphonedb(db));
  const Val *fn = feature_value(s, "diphone_graph_func");
  if (fn == nullptr || value_type(fn) != VAL_USERDATA) {
    *error = "the voice publishes no \"diphone_graph_func\"";
    return false;
  }
  out->graph = reinterpret_cast<DiphoneGraphFn>(value_to_userdata(fn));
  out->beam = std::max(1, static_cast<int>(feature_int_or(s, "viterbi_beam", kDefaultBeam)));
  out->rate = static_cast<int>(feature_int_or(s, "sample_rate", 0));
  if (out->rate <= 0) {
    *error = "the voice gives no \"sample_rate\"";
    return false;
  }
  const double stretch = feature_float_or(s, "duration_stretch", 1.0f);
  out->stretch = std::isfinite(stretch) && stretch > 0 ? stretch : 1.0;
  out->silence = feature_text_or(s, "silence", "pau");
  return true;
}

/* A graph as the host owns it: every block on the shared process heap. */
struct GraphFree {
  void operator()(DiphoneGraph *graph) const {
    if (graph == nullptr) return;
    for (std::int32_t i = 0; i < graph->entry_count; ++i) std::free(graph->entries[i].host_block);
    std::free(graph->entries);
    std::free(graph);
  }
};
using GraphHandle = std::unique_ptr<DiphoneGraph, GraphFree>;

struct JoinerClose {
  void operator()(Joiner *j) const { join_close(j); }
};
struct StreamClose {
  void operator()(ProsodyStream *p) const { prosody_close(p); }
};

Relation *relation_named(const Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : nullptr;
}

/* The token a segment's word comes from, or null. */
const Item *token_of_segment(const Item *segment) {
  const Item *syl = parent_item(item_in_relation(segment, "SylStructure"));
  const Item *word = parent_item(syl);
  return parent_item(item_in_relation(word, "Token"));
}

/* The markup's prosody of a segment (through its token) on top of the
** call's own settings. */
ProsodySettings segment_prosody(const Item *segment, const ProsodySettings &base) {
  const Item *token = token_of_segment(segment);
  if (token == nullptr) return base;
  const Features *f = token->contents->features;
  ProsodySettings marked;
  marked.rate = feature_float_or(f, "prosody_rate", 1.0f);
  marked.pitch = feature_float_or(f, "prosody_pitch", 0.0f);
  marked.volume = feature_float_or(f, "prosody_volume", 1.0f);
  return prosody_combine(base, marked);
}

bool same_settings(const ProsodySettings &a, const ProsodySettings &b) {
  return a.rate == b.rate && a.pitch == b.pitch && a.volume == b.volume;
}

/* A word or phone waiting for its place in the output: its stream
** positions at the voice's rate, then its output positions once the
** prosody stream has processed them. */
struct PendingTiming {
  EngineTiming timing;
  std::uint64_t start = 0, end = 0; /* stream samples at the voice's rate */
  bool start_known = false, end_known = false;
  std::uint64_t out_start = 0, out_end = 0;
};

/* The state of one engine_say call. */
class Speaker {
 public:
  Speaker(Engine *engine, const SpeakingVoice &voice, const EngineSayOptions &options, EngineSink *sink)
      : engine_(engine), voice_(voice), options_(options), sink_(sink) {}

  bool run(const EngineText &text, std::string *error);

 private:
  bool open(std::string *error);
  bool speak_utterance(Utterance *utt, std::string *error);
  bool speak_sentence(std::size_t a, std::size_t b, bool first, std::string *error);
  void naive_choice(const DiphoneGraph *graph, SearchResult *found);
  void measure_joins(const DiphoneGraph *graph, const SearchResult &found);
  bool process(const JoinOutput &joined, std::string *error);
  void place_timings(const ProsodyMap &map, std::uint64_t first, std::uint64_t count, bool last);
  void flush_timings(bool all);
  void emit(const std::vector<std::int16_t> &samples);

  Engine *engine_;
  SpeakingVoice voice_;
  EngineSayOptions options_;
  EngineSink *sink_;
  EngineSayStats stats_;
  ProsodySettings base_;

  UnitStore *store_ = nullptr; /* the engine's, kept between calls */
  std::unique_ptr<Joiner, JoinerClose> joiner_;
  std::unique_ptr<ProsodyStream, StreamClose> prosody_;

  /* Of the sentence in hand, by its segment index. */
  std::vector<Item *> segments_;
  std::vector<PhoneContext> phones_;
  PhoneTexts texts_;
  std::vector<ProsodySettings> settings_;       /* per segment */
  std::vector<std::uint64_t> seg_start_;        /* stream position of each segment's start */
  std::vector<bool> seg_placed_;
  /* Where the settings change, in stream positions (the first at 0). */
  std::vector<std::pair<std::uint64_t, ProsodySettings>> changes_;
  std::vector<PendingTiming> pending_;   /* not yet handed on, in order */
  std::size_t emitted_timings_ = 0;     /* of pending_, handed on */
  bool stopped_ = false;
  bool first_ = true;                   /* nothing spoken yet */
  std::uint64_t stream_end_ = 0;        /* where the plans so far end */
  std::size_t sentences_ = 0, spoken_ = 0;
  std::uint64_t output_samples_ = 0;
};

bool Speaker::open(std::string *error) {
  store_ = unit_store_for(&engine_->units, voice_.db, error);
  if (store_ == nullptr) return false;
  joiner_.reset(join_open(&store_->tables, store_->reader, &store_->audio));
  if (joiner_ == nullptr) {
    *error = "the joiner cannot start";
    return false;
  }
  prosody_.reset(prosody_open(voice_.rate, options_.sample_rate, error));
  return prosody_ != nullptr;
}

/* Hands samples to the sink, until it stops the speech. */
void Speaker::emit(const std::vector<std::int16_t> &samples) {
  if (samples.empty() || stopped_) return;
  output_samples_ += samples.size();
  if (!sink_->audio(samples.data(), samples.size())) stopped_ = true;
}

/* Gives the pending timings their output places from the map of the
** stream stretch [first, first + count); at the last stretch every
** position left lands at its end. */
void Speaker::place_timings(const ProsodyMap &map, std::uint64_t first, std::uint64_t count, bool last) {
  const std::uint64_t end = first + count;
  for (std::size_t i = emitted_timings_; i < pending_.size(); ++i) {
    PendingTiming &t = pending_[i];
    if (!t.start_known && t.start >= first && (t.start <= end || last)) {
      t.out_start = prosody_position(map, std::min(t.start, end) - first);
      t.start_known = true;
    }
    if (!t.end_known && t.end >= first && (t.end <= end || last)) {
      t.out_end = prosody_position(map, std::min(t.end, end) - first);
      t.end_known = true;
    }
  }
}

/* Hands the timings whose places are known to the sink, in order. */
void Speaker::flush_timings(bool all) {
  const int rate = prosody_output_rate(prosody_.get());
  for (; emitted_timings_ < pending_.size(); ++emitted_timings_) {
    PendingTiming &t = pending_[emitted_timings_];
    if (!all && !(t.start_known && t.end_known)) break;
    if (!t.start_known) t.out_start = output_samples_;
    if (!t.end_known) t.out_end = output_samples_;
    t.timing.start = static_cast<double>(t.out_start) / rate;
    t.timing.end = static_cast<double>(std::max(t.out_end, t.out_start)) / rate;
    sink_->timing(t.timing);
  }
  /* What was handed on goes, so a long text keeps only its last timings. */
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(emitted_timings_));
  emitted_timings_ = 0;
}

/* Runs the joiner's ready samples through the prosody stream, region by
** region as the markup asks, and hands timings and audio on. */
bool Speaker::process(const JoinOutput &joined, std::string *error) {
  for (const std::string &w : joined.warnings) {
    ++stats_.broken;
    sink_->warning(w);
  }
  if (joined.samples.empty()) return true;
  const std::uint64_t first = joined.first, count = joined.samples.size();
  std::vector<ProsodyRegion> regions;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const std::uint64_t at = changes_[i].first;
    const std::uint64_t next = i + 1 < changes_.size() ? changes_[i + 1].first : UINT64_MAX;
    if (next <= first || at >= first + count) continue;
    const std::size_t start = at <= first ? 0 : static_cast<std::size_t>(at - first);
    if (!regions.empty() && regions.back().start == start) regions.pop_back();
    if (regions.empty() || !same_settings(regions.back().settings, changes_[i].second))
      regions.push_back({start, changes_[i].second});
  }
  if (!regions.empty()) regions.front().start = 0;
  /* Changes the stream has passed for good go, but the one in force. */
  std::size_t passed = 0;
  while (passed + 1 < changes_.size() && changes_[passed + 1].first <= first) ++passed;
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(passed));
  std::vector<std::int16_t> out;
  ProsodyMap map;
  {
    StageTimer timer(&stats_.prosody);
    if (!prosody_process(prosody_.get(), joined.samples.data(), joined.samples.size(), regions, &out, &map, error))
      return false;
  }
  place_timings(map, first, count, false);
  flush_timings(false);
  emit(out); /* a sink that stops ends the speech, not in failure */
  return true;
}

/* The plain back end: the first unit of every entry's diphone. */
void Speaker::naive_choice(const DiphoneGraph *graph, SearchResult *found) {
  for (std::size_t e = 0; e < found->units.size(); ++e) {
    std::uint32_t first = 0, count = 0;
    if (found->units[e] != kSearchNoUnit && search_entry_units(graph, &store_->tables, e, &first, &count))
      found->units[e] = first;
  }
}

/* The chosen units and the cost of every join between neighbouring
** diphones' units, for the figures. */
void Speaker::measure_joins(const DiphoneGraph *graph, const SearchResult &found) {
  if (options_.stats == nullptr) return;
  std::int32_t prev_entry = -1;
  for (std::size_t i = 0; i < found.pair_entry.size(); ++i) {
    const std::int32_t e = found.pair_entry[i];
    if (e < 0 || found.units[e] == kSearchNoUnit) {
      prev_entry = -1;
      continue;
    }
    stats_.unit_ids.push_back(found.units[e]);
    if (prev_entry >= 0) {
      JoinFrame end{}, start{};
      JoinCostFn fn = graph->entries[prev_entry].join_cost;
      if (fn != nullptr && unit_tables_joins(&store_->tables, found.units[prev_entry], nullptr, &end) &&
          unit_tables_joins(&store_->tables, found.units[e], &start, nullptr))
        stats_.join_costs.push_back(fn(&end, &start, kSearchJoinBound));
    }
    prev_entry = e;
  }
}

bool Speaker::speak_sentence(std::size_t a, std::size_t b, bool first, std::string *error) {
  const std::size_t n = b - a + 1;
  Plan plan;
  std::vector<std::string> missing;
  SearchResult found;
  {
    StageTimer timer(&stats_.search);
    GraphHandle graph(voice_.graph(engine_->voice, &phones_[a], static_cast<std::int32_t>(n)));
    if (graph == nullptr || !search_units(graph.get(), &store_->tables, &phones_[a], n, voice_.beam, &store_->scratch, &found)) {
      *error = "the unit search failed";
      return false;
    }
    if (options_.naive) naive_choice(graph.get(), &found);
    measure_joins(graph.get(), found);
    PlanOptions popts;
    popts.sample_rate = voice_.rate;
    popts.silence = voice_.silence.c_str();
    if (!plan_build(&phones_[a], n, found, &store_->tables, popts, &plan, &missing)) {
      *error = "the synthesis plan could not be made";
      return false;
    }
  }
  if (options_.naive)
    for (PlanStep &step : plan) step.join = false;
  /* The pause a sentence starts with ended the sentence before. */
  if (!first)
    while (!plan.empty() && plan.front().kind == PlanStep::kSilence && plan.front().segment == 0)
      plan.erase(plan.begin());
  for (PlanStep &step : plan)
    if (step.segment >= 0) step.segment += static_cast<std::int32_t>(a);
  for (const std::string &m : missing) sink_->warning("the voice has no unit of the diphone " + m + "; bridged");
  stats_.gaps += missing.size();
  stats_.pairs += n - 1;
  for (std::uint32_t u : found.units) stats_.units += u != kSearchNoUnit;

  JoinOutput joined;
  {
    StageTimer timer(&stats_.join);
    join_plan(joiner_.get(), plan, &joined);
  }
  /* Each segment starts where its step put it: a unit's phone boundary,
  ** or a silence's start. */
  std::uint64_t sentence_end = 0;
  for (std::size_t k = 0; k < plan.size() && k < joined.placed.size(); ++k) {
    const PlacedStep &p = joined.placed[k];
    if (plan[k].kind == PlanStep::kUnit && plan[k].join && k > 0 && plan[k - 1].kind == PlanStep::kUnit)
      stats_.join_seconds.push_back(static_cast<double>(p.start) / voice_.rate);
    sentence_end = std::max(sentence_end, p.end);
    const std::int32_t g = plan[k].segment;
    if (g < 0 || static_cast<std::size_t>(g) >= segments_.size() || seg_placed_[g]) continue;
    seg_start_[g] = plan[k].kind == PlanStep::kSilence ? p.start : p.mark;
    seg_placed_[g] = true;
    /* A change of the markup's prosody takes effect where the segment
    ** starts. */
    const ProsodySettings &s = settings_[g];
    if (changes_.empty() || !same_settings(changes_.back().second, s)) {
      const std::uint64_t at = changes_.empty() ? 0 : std::max(changes_.back().first, seg_start_[g]);
      if (!changes_.empty() && changes_.back().first == at) changes_.pop_back();
      if (changes_.empty() || !same_settings(changes_.back().second, s)) changes_.push_back({at, s});
    }
  }
  /* Segments no step placed (a half no unit had) start where the one before
  ** did; then the sentence's timings, pause by pause, word by word. */
  for (std::size_t g = a; g <= b; ++g)
    if (!seg_placed_[g]) {
      seg_start_[g] = g > 0 ? seg_start_[g - 1] : stream_end_;
      seg_placed_[g] = true;
    }
  stream_end_ = std::max(stream_end_, sentence_end);
  auto seg_end = [&](std::size_t g) { return g + 1 < segments_.size() && g + 1 <= b ? seg_start_[g + 1] : sentence_end; };
  for (std::size_t g = first ? a : a + 1; g <= b; ++g) {
    const Item *seg = segments_[g];
    const Item *in_syl = item_in_relation(seg, "SylStructure");
    /* The word whose first segment this is comes before its phones. */
    if (in_syl != nullptr && in_syl->prev == nullptr) {
      const Item *syl = parent_item(in_syl);
      if (syl != nullptr && syl->prev == nullptr) {
        const Item *word = parent_item(syl);
        const Item *last_seg = last_daughter(last_daughter(word));
        std::size_t last = g;
        while (last_seg != nullptr && last < b && segments_[last]->contents != last_seg->contents) ++last;
        PendingTiming w;
        w.timing.kind = EngineTiming::kWord;
        w.timing.name = iso8859_14_to_utf8(feature_text_or(word->contents->features, "name", ""));
        w.start = seg_start_[g];
        w.end = seg_end(last);
        pending_.push_back(std::move(w));
      }
    }
    PendingTiming p;
    p.timing.kind = EngineTiming::kPhone;
    p.timing.name = iso8859_14_to_utf8(feature_text_or(seg->contents->features, "name", ""));
    p.start = seg_start_[g];
    p.end = seg_end(g);
    pending_.push_back(std::move(p));
  }
  return process(joined, error);
}

/* One sentence's utterance: its phone records, then each stretch from one
** pause to the next. */
bool Speaker::speak_utterance(Utterance *utt, std::string *error) {
  segments_.clear();
  Relation *segs = relation_named(utt, "Segment");
  for (Item *s = segs != nullptr ? segs->head : nullptr; s != nullptr; s = s->next) segments_.push_back(s);
  if (segments_.size() < 2) return true; /* nothing to say */
  {
    StageTimer timer(&stats_.search);
    texts_ = PhoneTexts();
    phone_records_fill(utt, &texts_, &phones_);
    store_->pool_texts.share(phones_.data(), phones_.size());
  }
  if (phones_.size() != segments_.size()) {
    *error = "the phone records do not match the segments";
    return false;
  }
  settings_.clear();
  for (Item *s : segments_) settings_.push_back(segment_prosody(s, base_));
  seg_start_.assign(segments_.size(), 0);
  seg_placed_.assign(segments_.size(), false);

  std::vector<std::size_t> cuts;
  for (std::size_t g = 0; g < segments_.size(); ++g)
    if (voice_.silence == feature_text_or(segments_[g]->contents->features, "name", "")) cuts.push_back(g);
  if (cuts.empty() || cuts.front() != 0) cuts.insert(cuts.begin(), 0);
  if (cuts.back() != segments_.size() - 1) cuts.push_back(segments_.size() - 1);
  for (std::size_t s = 0; s + 1 < cuts.size() && !stopped_; ++s) {
    if (cuts[s + 1] == cuts[s]) continue;
    if (!speak_sentence(cuts[s], cuts[s + 1], first_, error)) return false;
    first_ = false;
  }
  return true;
}

bool Speaker::run(const EngineText &text, std::string *error) {
  base_.rate = options_.rate / voice_.stretch;
  base_.pitch = options_.pitch;
  base_.volume = options_.volume;
  if (!prosody_check({options_.rate, options_.pitch, options_.volume}, error)) return false;
  if (!open(error)) return false;
  sentences_ = sentence_count(engine_->voice->settings, engine_spans(text));
  bool failed = false;
  double analysis_start = thread_seconds();
  engine_each_sentence(engine_, text, true, [&](Utterance *utt) {
    stats_.analysis += thread_seconds() - analysis_start;
    if (!speak_utterance(utt, error)) {
      failed = true;
      return false;
    }
    sink_->progress(++spoken_, sentences_);
    analysis_start = thread_seconds();
    return !stopped_;
  });
  if (failed) return false;
  if (!stopped_) {
    JoinOutput tail;
    {
      StageTimer timer(&stats_.join);
      join_flush(joiner_.get(), &tail);
    }
    if (!process(tail, error)) return false;
    std::vector<std::int16_t> rest;
    {
      StageTimer timer(&stats_.prosody);
      prosody_finish(prosody_.get(), &rest);
    }
    emit(rest);
    flush_timings(true);
  }
  stats_.audio_seconds = static_cast<double>(output_samples_) / prosody_output_rate(prosody_.get());
  if (options_.stats != nullptr) *options_.stats = stats_;
  return true;
}

}  // namespace

bool engine_say(Engine *engine, const EngineText &text, const EngineSayOptions &options, EngineSink *sink,
                std::string *error) {
  if (engine == nullptr || sink == nullptr) {
    *error = "engine_say needs an engine and a sink";
    return false;
  }
  SpeakingVoice voice;
  if (!speaking_voice(engine->voice, &voice, error)) return false;
  Speaker speaker(engine, voice, options, sink);
  return speaker.run(text, error);
}

int engine_voice_sample_rate(const Engine *engine) {
  return static_cast<int>(feature_int_or(engine->voice->settings, "sample_rate", 0));
}
