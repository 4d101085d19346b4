/*
** caradel-standin: espeak-ng's Welsh voice as a stand-in speaker. Every
** sentence of a corpus goes through the voice's analysis; the phones of its
** "Segment" relation, mapped to espeak-ng phonemes by phone_map.txt, are said
** by espeak-ng's library as phoneme input, and the phoneme events it reports
** give the start and end of each of our segments. Writes NNNN.wav, NNNN.lab
** and index.txt for the duration model's training, and the same labels with
** their context as NNNN.json (tools/voicebuild/labels.h) with index.json for
** the voice builder; at several pitch and rate settings, one directory each,
** in as many processes as asked.
*/
#include <espeak-ng/speak_lib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/voicebuild/labels.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

/* A sentence is kept only when at least this share of its segments got
** their times from events of exactly the phonemes asked for, and no more
** than kMaxInterpolatedShare of them had no event at all. Below that the
** events describe some other utterance than ours. */
constexpr double kMinExactShare = 0.90;
constexpr double kMaxInterpolatedShare = 0.05;

constexpr char kUsage[] =
    "usage: caradel-standin [--plugin PATH] [--voice DIR] [--map FILE] [--settings LIST] [--jobs N]\n"
    "           [--trace] --out DIR CORPUS\n"
    "  CORPUS: UTF-8, one sentence a line; blank lines and lines starting with # are skipped.\n"
    "  Writes DIR/NNNN.wav, DIR/NNNN.lab (START END PHONE, seconds), DIR/NNNN.json (labels\n"
    "  with context), DIR/index.txt and DIR/index.json; NNNN numbers the sentences.\n"
    "  --settings records every sentence at each setting of the comma-separated LIST into\n"
    "  DIR/SETTING/ instead, DIR/index.json listing them all; a setting is \"default\" or\n"
    "  pPITCHrRATE (espeak-ng's base pitch 0-99, rate 80-450 words a minute: p40r150).\n"
    "  --jobs records N sentences at a time, each in a process of its own (the files are\n"
    "  the same for any N).\n"
    "  --map defaults to phone_map.txt of the source tree; --trace prints each sentence's\n"
    "  phoneme input and espeak-ng's phoneme events (name@ms) to stderr.\n";

constexpr int kMaxJobs = 256;
constexpr char kSpeaker[] = "standin";
constexpr char kDefaultSetting[] = "default";

/* How espeak-ng speaks; pitch and rate -1 keep its own values. */
struct Setting {
  std::string name;
  int pitch = -1, rate = -1;
};

struct Options {
  std::string plugin_path, voice_dir, map_path, out_dir, corpus;
  std::vector<Setting> settings; /* empty: one recording each, in DIR itself */
  int jobs = 1;
  bool trace = false;
};

/* ------------------------------------------------------------ phone map */

using PhoneMap = std::map<std::string, std::vector<std::string>>;

/* Lines "PHONE ESPEAK... [# comment]"; returns false with a message. */
bool read_phone_map(const std::string &path, PhoneMap *map, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the phone map " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string phone, mnemonic;
    if (!(fields >> phone)) continue;
    std::vector<std::string> seq;
    while (fields >> mnemonic) seq.push_back(mnemonic);
    if (seq.empty() || map->count(phone) != 0) {
      *error = path + ":" + std::to_string(number) + ": " +
               (seq.empty() ? "no espeak-ng phoneme for " : "second line for ") + phone;
      return false;
    }
    (*map)[phone] = seq;
  }
  if (map->empty()) {
    *error = "the phone map " + path + " is empty";
    return false;
  }
  return true;
}

/* ---------------------------------------------------------------- espeak */

struct PhonemeEvent {
  std::string name;
  int ms;
};

struct Capture {
  std::vector<std::int16_t> samples;
  std::vector<PhonemeEvent> events;
};

Capture *g_capture = nullptr; /* the synthesis in progress; espeak-ng is not reentrant */

int synth_callback(short *wav, int count, espeak_EVENT *events) {
  if (g_capture == nullptr) return 1;
  if (wav != nullptr && count > 0) g_capture->samples.insert(g_capture->samples.end(), wav, wav + count);
  for (espeak_EVENT *e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type != espeakEVENT_PHONEME) continue;
    /* Eight bytes, not terminated when the name fills them. */
    char name[9] = {};
    std::memcpy(name, e->id.string, 8);
    g_capture->events.push_back({name, e->audio_position});
  }
  return 0;
}

/* ------------------------------------------------------------- analysis */

struct Segment {
  std::string phone;
  int word = -1; /* index of the word; -1 for pauses */
  bool syllable_start = false;
  bool stressed = false;
};

std::vector<Segment> read_segments(const std::vector<LabelSegment> &labels) {
  std::vector<Segment> out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const LabelSegment &l = labels[i];
    Segment seg;
    seg.phone = l.phone;
    seg.word = l.word;
    if (l.word >= 0) {
      const LabelSegment *p = i > 0 ? &labels[i - 1] : nullptr;
      seg.syllable_start = p == nullptr || p->word != l.word || p->syllable != l.syllable;
      seg.stressed = l.stress != 0;
    }
    out.push_back(seg);
  }
  return out;
}

/* One espeak-ng phoneme asked for, and the segment it belongs to. */
struct Wanted {
  std::string name;
  std::size_t segment;
};

/* The [[ ]] phoneme input: words apart, a stress mark before each stressed
** syllable, "|" between phonemes of one word so that none merge. */
std::string phoneme_input(const std::vector<Segment> &segs, const PhoneMap &map, std::vector<Wanted> *wanted,
                          std::string *error) {
  std::string text = "[[";
  int word = -1;
  bool open_word = false;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    auto it = map.find(segs[i].phone);
    if (it == map.end()) {
      *error = "phone \"" + segs[i].phone + "\" is not in the phone map";
      return "";
    }
    bool new_word = segs[i].word < 0 || segs[i].word != word;
    if (new_word && open_word) text += ' ';
    else if (open_word) text += '|';
    if (segs[i].syllable_start && segs[i].stressed) text += '\'';
    for (std::size_t k = 0; k < it->second.size(); ++k) {
      if (k > 0) text += '|';
      text += it->second[k];
      wanted->push_back({it->second[k], i});
    }
    word = segs[i].word;
    open_word = true;
  }
  return text + "]]";
}

/* ------------------------------------------------------------ alignment */

bool is_pause(const std::string &name) { return !name.empty() && name[0] == '_'; }

/* espeak-ng's pauses ("_", "_:", "_!") all stand for one of our silences. */
bool same_phoneme(const std::string &a, const std::string &b) {
  return a == b || (is_pause(a) && is_pause(b));
}

enum class Link { kExact, kSubstituted, kNone };

/* Edit-distance alignment of what was asked to what was said: for each
** wanted phoneme the index of its event (or -1) and how it matched. An
** extra pause event costs less than an extra phone, since espeak-ng adds its
** own silences at the end and around some boundaries. */
void align(const std::vector<Wanted> &want, const std::vector<PhonemeEvent> &got, std::vector<int> *event_of,
           std::vector<Link> *link) {
  const std::size_t n = want.size(), m = got.size();
  constexpr int kSub = 2, kDel = 2, kIns = 2, kInsPause = 1;
  std::vector<int> cost((n + 1) * (m + 1));
  auto at = [&](std::size_t i, std::size_t j) -> int & { return cost[i * (m + 1) + j]; };
  auto ins = [&](std::size_t j) { return is_pause(got[j].name) ? kInsPause : kIns; };
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= m; ++j) {
      if (i == 0 && j == 0) {
        at(i, j) = 0;
        continue;
      }
      int best = 1 << 30;
      if (i > 0 && j > 0)
        best = at(i - 1, j - 1) + (same_phoneme(want[i - 1].name, got[j - 1].name) ? 0 : kSub);
      if (i > 0) best = std::min(best, at(i - 1, j) + kDel);
      if (j > 0) best = std::min(best, at(i, j - 1) + ins(j - 1));
      at(i, j) = best;
    }
  }
  event_of->assign(n, -1);
  link->assign(n, Link::kNone);
  for (std::size_t i = n, j = m; i > 0 || j > 0;) {
    if (i > 0 && j > 0) {
      bool same = same_phoneme(want[i - 1].name, got[j - 1].name);
      if (at(i, j) == at(i - 1, j - 1) + (same ? 0 : kSub)) {
        (*event_of)[i - 1] = static_cast<int>(j - 1);
        (*link)[i - 1] = same ? Link::kExact : Link::kSubstituted;
        --i, --j;
        continue;
      }
    }
    if (i > 0 && at(i, j) == at(i - 1, j) + kDel) {
      --i;
    } else {
      --j;
    }
  }
}

enum class Fit { kExact, kSubstituted, kInterpolated };

struct Timing {
  std::vector<long> start, end; /* samples */
  std::vector<Fit> fit;
  int exact = 0, substituted = 0, interpolated = 0;
};

/* Times of every segment from the aligned events: a segment runs from the
** event of its first matched phoneme to the event after its last one. The
** first segment starts at 0 and the last ends with the audio. A segment is
** exact when every phoneme it asked for came back as itself, substituted
** when only some did or others came in their place, and interpolated when
** none has an event. */
bool segment_times(const std::vector<Segment> &segs, const std::vector<Wanted> &want,
                   const std::vector<PhonemeEvent> &got, long total, int rate, Timing *out, std::string *error) {
  std::vector<int> event_of;
  std::vector<Link> link;
  align(want, got, &event_of, &link);
  const std::size_t n = segs.size();
  auto ms_to_samples = [&](int ms) { return std::min<long>(total, static_cast<long>(ms) * rate / 1000); };
  auto event_time = [&](std::size_t j) { return j < got.size() ? ms_to_samples(got[j].ms) : total; };

  std::vector<int> first(n, -1), last(n, -1);
  std::vector<bool> all_exact(n, true), silence(n, true);
  for (std::size_t k = 0; k < want.size(); ++k) {
    std::size_t s = want[k].segment;
    if (link[k] != Link::kExact) all_exact[s] = false;
    if (!is_pause(want[k].name)) silence[s] = false;
    if (event_of[k] < 0) continue;
    if (first[s] < 0) first[s] = event_of[k];
    last[s] = event_of[k];
  }
  /* espeak-ng ends every utterance with silences of its own ("_:" "_") and
  ** may add some inside: a pause of ours takes the unclaimed pause events
  ** around it, so that it holds the whole silence. */
  std::vector<bool> claimed(got.size(), false);
  for (int j : event_of)
    if (j >= 0) claimed[static_cast<std::size_t>(j)] = true;
  for (std::size_t s = 0; s < n; ++s) {
    if (first[s] < 0 || !silence[s]) continue;
    while (first[s] > 0 && !claimed[first[s] - 1] && is_pause(got[first[s] - 1].name)) claimed[--first[s]] = true;
    while (static_cast<std::size_t>(last[s]) + 1 < got.size() && !claimed[last[s] + 1] &&
           is_pause(got[last[s] + 1].name))
      claimed[++last[s]] = true;
  }
  out->start.assign(n, -1);
  out->end.assign(n, -1);
  out->fit.assign(n, Fit::kInterpolated);
  for (std::size_t s = 0; s < n; ++s) {
    if (first[s] < 0) {
      ++out->interpolated;
      continue;
    }
    out->fit[s] = all_exact[s] ? Fit::kExact : Fit::kSubstituted;
    ++(all_exact[s] ? out->exact : out->substituted);
    out->start[s] = event_time(static_cast<std::size_t>(first[s]));
    out->end[s] = event_time(static_cast<std::size_t>(last[s]) + 1);
  }
  if (n == 0) return true;
  out->start[0] = 0;
  out->end[n - 1] = total;

  /* Runs of segments without events share the time between their
  ** neighbours; where there is none (espeak-ng dropped the phoneme), at
  ** least a millisecond each is taken from the neighbours. */
  const long min_width = std::max(1, rate / 1000);
  for (std::size_t s = 0; s < n;) {
    if (first[s] >= 0) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e < n && first[e] < 0) ++e; /* [s, e) have no events */
    long left = s == 0 ? 0 : out->end[s - 1];
    long right = e == n ? total : out->start[e];
    long count = static_cast<long>(e - s);
    long need = count * min_width - (right - left);
    if (need > 0) {
      /* Half from each neighbour, the rest from the other where one is short. */
      long room_left = s == 0 ? 0 : std::max(0L, out->end[s - 1] - out->start[s - 1] - min_width);
      long room_right = e == n ? 0 : std::max(0L, out->end[e] - out->start[e] - min_width);
      long from_left = std::min(need / 2, room_left);
      long from_right = std::min(need - from_left, room_right);
      from_left = std::min(need - from_right, room_left);
      left -= from_left;
      right += from_right;
      if (s > 0) out->end[s - 1] = left;
      if (e < n) out->start[e] = right;
    }
    for (std::size_t k = s; k < e; ++k) {
      long i = static_cast<long>(k - s);
      out->start[k] = left + (right - left) * i / count;
      out->end[k] = left + (right - left) * (i + 1) / count;
    }
    if (s == 0) out->start[0] = 0;
    if (e == n) out->end[n - 1] = total;
    s = e;
  }
  for (std::size_t s = 0; s < n; ++s) {
    if (out->end[s] <= out->start[s] || (s > 0 && out->start[s] < out->end[s - 1])) {
      *error = "segment " + std::to_string(s + 1) + " (" + segs[s].phone + ") gets no time of its own";
      return false;
    }
  }
  return true;
}

/* --------------------------------------------------------------- output */

void put_le(std::string *out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool write_wav(const std::string &path, const std::vector<std::int16_t> &samples, int rate) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string h = "RIFF";
  put_le(&h, 36 + data_bytes, 4);
  h += "WAVEfmt ";
  put_le(&h, 16, 4);
  put_le(&h, 1, 2); /* PCM */
  put_le(&h, 1, 2); /* mono */
  put_le(&h, static_cast<std::uint32_t>(rate), 4);
  put_le(&h, static_cast<std::uint32_t>(rate) * 2, 4);
  put_le(&h, 2, 2);
  put_le(&h, 16, 2);
  h += "data";
  put_le(&h, data_bytes, 4);
  for (std::int16_t s : samples) put_le(&h, static_cast<std::uint16_t>(s), 2);
  std::ofstream out(path, std::ios::binary);
  out.write(h.data(), static_cast<std::streamsize>(h.size()));
  return static_cast<bool>(out);
}

bool write_lab(const std::string &path, const std::string &sentence, const std::vector<Segment> &segs,
               const Timing &t, int rate) {
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "# %s\n", sentence.c_str());
  for (std::size_t s = 0; s < segs.size(); ++s)
    std::fprintf(f, "%.4f %.4f %s\n", static_cast<double>(t.start[s]) / rate, static_cast<double>(t.end[s]) / rate,
                 segs[s].phone.c_str());
  return std::fclose(f) == 0;
}

/* ------------------------------------------------------------------ run */

struct Session {
  Engine *engine = nullptr;
  PhoneMap map;
  int rate = 0;
  int default_pitch = 0, default_rate = 0; /* espeak-ng's own for the voice */
  int pitch = 0, speed = 0;                /* as set now */
  bool espeak_up = false;
  bool trace = false;

  ~Session() {
    if (espeak_up) espeak_Terminate();
    engine_close(engine);
  }
};

/* Opens the engine and espeak-ng's Welsh voice. False with a message. */
bool session_open(Session *session, const Options &opts, std::string *error) {
  session->engine = engine_open(opts.plugin_path, opts.voice_dir, error);
  if (session->engine == nullptr) return false;
  session->rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                    espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
  if (session->rate <= 0) {
    *error = "espeak-ng could not be initialised";
    return false;
  }
  session->espeak_up = true;
  if (espeak_SetVoiceByName("cy") != EE_OK) {
    *error = "espeak-ng has no Welsh voice \"cy\"";
    return false;
  }
  espeak_SetSynthCallback(synth_callback);
  session->pitch = session->default_pitch = espeak_GetParameter(espeakPITCH, 1);
  session->speed = session->default_rate = espeak_GetParameter(espeakRATE, 1);
  return true;
}

/* Sets espeak-ng's pitch and rate for the setting, touching only what
** changes, so that a run of one setting never sets anything. */
void session_apply(Session *session, const Setting &setting) {
  const int pitch = setting.pitch >= 0 ? setting.pitch : session->default_pitch;
  const int rate = setting.rate >= 0 ? setting.rate : session->default_rate;
  if (pitch != session->pitch) espeak_SetParameter(espeakPITCH, pitch, 0);
  if (rate != session->speed) espeak_SetParameter(espeakRATE, rate, 0);
  session->pitch = pitch;
  session->speed = rate;
}

/* One sentence into DIR/STEM.{wav,lab,json}: true and the files written,
** or false with why in *why. */
bool do_sentence(Session &session, const std::string &sentence, const std::string &dir, const std::string &stem,
                 const std::string &setting, std::string *why, Timing *timing) {
  EngineText text;
  std::string notes;
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  if (!engine_read_text(sentence, plain, &text, why, &notes)) return false;
  Utterance *utt = engine_utterance(session.engine, text);
  LabelledRecording rec;
  rec.segments = labels_from_utterance(utt);
  engine_utterance_free(utt);
  std::vector<Segment> segs = read_segments(rec.segments);
  std::vector<Wanted> wanted;
  std::string input = segs.empty() ? "" : phoneme_input(segs, session.map, &wanted, why);
  if (segs.empty()) {
    *why = "the analysis gives no segments";
    return false;
  }
  if (input.empty()) return false;

  Capture capture;
  g_capture = &capture;
  espeak_ERROR rc = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0,
                                 espeakCHARS_UTF8 | espeakPHONEMES, nullptr, nullptr);
  if (rc == EE_OK) rc = espeak_Synchronize();
  g_capture = nullptr;
  if (rc != EE_OK || capture.samples.empty()) {
    *why = "espeak-ng said nothing for " + input;
    return false;
  }
  const long total = static_cast<long>(capture.samples.size());
  if (session.trace) {
    std::fprintf(stderr, "%s\n ", input.c_str());
    for (const PhonemeEvent &e : capture.events) std::fprintf(stderr, " %s@%d", e.name.c_str(), e.ms);
    std::fprintf(stderr, "  (%ld samples)\n", total);
  }
  if (!segment_times(segs, wanted, capture.events, total, session.rate, timing, why)) {
    *why += "; asked " + input;
    return false;
  }
  /* The shares count phones only: pauses are there for completeness. */
  std::size_t speech = 0, speech_exact = 0, speech_interp = 0;
  for (std::size_t s = 0; s < segs.size(); ++s) {
    if (segs[s].word < 0) continue;
    ++speech;
    speech_exact += timing->fit[s] == Fit::kExact;
    speech_interp += timing->fit[s] == Fit::kInterpolated;
  }
  if (speech == 0 || static_cast<double>(speech_exact) < kMinExactShare * static_cast<double>(speech) ||
      static_cast<double>(speech_interp) > kMaxInterpolatedShare * static_cast<double>(speech)) {
    *why = "poor alignment: " + std::to_string(speech_exact) + " of " + std::to_string(speech) +
           " phones exact, " + std::to_string(speech_interp) + " without an event; asked " + input;
    return false;
  }
  rec.text = sentence;
  rec.audio = stem + ".wav";
  rec.speaker = kSpeaker;
  rec.setting = setting;
  rec.sample_rate = session.rate;
  for (std::size_t s = 0; s < segs.size(); ++s) {
    rec.segments[s].start = static_cast<double>(timing->start[s]) / session.rate;
    rec.segments[s].end = static_cast<double>(timing->end[s]) / session.rate;
  }
  const std::string path = dir + "/" + stem;
  if (!write_wav(path + ".wav", capture.samples, session.rate) ||
      !write_lab(path + ".lab", sentence, segs, *timing, session.rate)) {
    *why = "cannot write " + path + ".wav/.lab";
    return false;
  }
  if (!labels_write(path + ".json", rec, why)) return false;
  return true;
}

/* One sentence at one setting. */
struct Job {
  int number;       /* of the sentence in the corpus, from 1 */
  std::size_t text; /* index of the sentence */
  std::size_t setting;
};

struct Result {
  bool ok = false;
  std::string why; /* when not ok */
  int exact = 0, substituted = 0, interpolated = 0;
};

std::string stem_of(int number) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "%04d", number);
  return stem;
}

/* Where a setting's recordings go: DIR itself when there are no settings. */
std::string setting_dir(const Options &opts, std::size_t setting) {
  return opts.settings.empty() ? opts.out_dir : opts.out_dir + "/" + opts.settings[setting].name;
}

/* One job in the session's present state. */
Result record_one(Session &session, const Options &opts, const std::vector<std::string> &texts, const Job &job) {
  const Setting plain{kDefaultSetting, -1, -1};
  const Setting &setting = opts.settings.empty() ? plain : opts.settings[job.setting];
  session_apply(&session, setting);
  Timing t;
  Result r;
  r.ok = do_sentence(session, texts[job.text], setting_dir(opts, job.setting), stem_of(job.number), setting.name,
                     &r.why, &t);
  r.exact = t.exact;
  r.substituted = t.substituted;
  r.interpolated = t.interpolated;
  return r;
}

/* A result as one line "OK EXACT SUBSTITUTED INTERPOLATED WHY" and back. */
std::string result_line(const Result &r) {
  std::string why = r.why;
  std::replace_if(why.begin(), why.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return std::to_string(r.ok ? 1 : 0) + " " + std::to_string(r.exact) + " " + std::to_string(r.substituted) + " " +
         std::to_string(r.interpolated) + " " + why + "\n";
}

bool parse_result(const std::string &line, Result *r) {
  std::istringstream fields(line);
  int ok = 0;
  if (!(fields >> ok >> r->exact >> r->substituted >> r->interpolated)) return false;
  fields.get();
  std::getline(fields, r->why);
  r->ok = ok != 0;
  return true;
}

/* Records every job, each in a process of its own forked from one set-up
** speaker, at most `processes` at a time. espeak-ng's synthesis carries
** state from one utterance into the next (the same phonemes come out a
** sample longer or shorter): starting every job from the same state makes
** each recording the same whatever was said before it, and so for any
** number of processes. False with a message when the speaker cannot be
** set up or a process cannot be started. */
bool record_all(const Options &opts, const PhoneMap &map, const std::vector<std::string> &texts,
                const std::vector<Job> &jobs, int processes, std::vector<Result> *results, std::string *error) {
  results->assign(jobs.size(), Result{});
  Session session;
  session.trace = opts.trace;
  session.map = map;
  if (!session_open(&session, opts, error)) return false;

  struct Running {
    std::size_t job;
    int fd; /* read end of the pipe the result comes through */
  };
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  bool ok = true;
  while (next < jobs.size() || !running.empty()) {
    while (ok && next < jobs.size() && running.size() < static_cast<std::size_t>(processes)) {
      int fds[2];
      if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ok = false;
        break;
      }
      std::fflush(stdout);
      std::fflush(stderr);
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const std::string line = result_line(record_one(session, opts, texts, jobs[next]));
        std::fflush(stderr);
        const bool sent = write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        _exit(sent ? kExitOk : kExitFailure);
      }
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        ok = false;
        break;
      }
      running[pid] = {next++, fds[0]};
    }
    if (running.empty()) break;
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      *error = std::string("waiting for a recording: ") + std::strerror(errno);
      return false;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    std::string line;
    char buf[4096];
    for (ssize_t n; (n = read(it->second.fd, buf, sizeof buf)) > 0;) line.append(buf, static_cast<std::size_t>(n));
    close(it->second.fd);
    Result &r = (*results)[it->second.job];
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitOk || !parse_result(line, &r)) {
      r = Result{};
      r.why = "its recording process ended abnormally";
    }
    running.erase(it);
  }
  return ok;
}

/* "default", or "p" PITCH "r" RATE within espeak-ng's ranges. */
bool parse_setting(const std::string &name, Setting *out) {
  out->name = name;
  if (name == kDefaultSetting) return true;
  int pitch = -1, rate = -1;
  char tail = 0;
  if (std::sscanf(name.c_str(), "p%dr%d%c", &pitch, &rate, &tail) != 2) return false;
  if (name != "p" + std::to_string(pitch) + "r" + std::to_string(rate)) return false; /* no "p040" or "p+4" */
  if (pitch < 0 || pitch > 99 || rate < espeakRATE_MINIMUM || rate > espeakRATE_MAXIMUM) return false;
  out->pitch = pitch;
  out->rate = rate;
  return true;
}

bool parse_args(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string *dst) {
      if (i + 1 >= argc) return false;
      *dst = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--plugin") {
      if (!value(&o->plugin_path)) return false;
    } else if (a == "--voice") {
      if (!value(&o->voice_dir)) return false;
    } else if (a == "--map") {
      if (!value(&o->map_path)) return false;
    } else if (a == "--out") {
      if (!value(&o->out_dir)) return false;
    } else if (a == "--settings") {
      if (!value(&v) || !o->settings.empty() || v.empty()) return false;
      std::istringstream list(v);
      for (std::string name; std::getline(list, name, ',');) {
        Setting s;
        if (!parse_setting(name, &s)) return false;
        for (const Setting &t : o->settings)
          if (t.name == name) return false;
        o->settings.push_back(s);
      }
      if (v.back() == ',') return false;
    } else if (a == "--jobs") {
      char *end = nullptr;
      if (!value(&v)) return false;
      long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 1 || n > kMaxJobs) return false;
      o->jobs = static_cast<int>(n);
    } else if (a == "--trace") {
      o->trace = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else if (o->corpus.empty()) {
      o->corpus = a;
    } else {
      return false;
    }
  }
  return !o->out_dir.empty() && !o->corpus.empty();
}

}  // namespace

int main(int argc, char **argv) {
  Options opts;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!parse_args(argc, argv, &opts)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (opts.map_path.empty()) opts.map_path = CARADEL_STANDIN_MAP;

  std::ifstream corpus(opts.corpus);
  if (!corpus) {
    std::fprintf(stderr, "caradel-standin: cannot read %s\n", opts.corpus.c_str());
    return kExitUsage;
  }
  std::string error;
  PhoneMap map;
  if (!read_phone_map(opts.map_path, &map, &error)) {
    std::fprintf(stderr, "caradel-standin: %s\n", error.c_str());
    return kExitFailure;
  }

  /* The sentences keep their numbers whatever is skipped. */
  std::vector<std::string> texts;
  std::vector<int> numbers;
  std::string line;
  for (int number = 0; std::getline(corpus, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] == '#') continue;
    texts.push_back(line.substr(a, line.find_last_not_of(" \t") - a + 1));
    numbers.push_back(++number);
  }
  const std::size_t settings = std::max<std::size_t>(1, opts.settings.size());
  std::vector<Job> jobs;
  for (std::size_t s = 0; s < settings; ++s)
    for (std::size_t i = 0; i < texts.size(); ++i) jobs.push_back({numbers[i], i, s});

  std::error_code ec;
  for (std::size_t s = 0; s < settings; ++s) {
    std::filesystem::create_directories(setting_dir(opts, s), ec);
    if (!std::filesystem::is_directory(setting_dir(opts, s))) {
      std::fprintf(stderr, "caradel-standin: cannot make the directory %s\n", setting_dir(opts, s).c_str());
      return kExitFailure;
    }
  }

  std::vector<Result> results;
  if (!record_all(opts, map, texts, jobs, opts.jobs, &results, &error)) {
    std::fprintf(stderr, "caradel-standin: %s\n", error.c_str());
    return kExitFailure;
  }

  int written = 0, skipped = 0;
  long exact = 0, substituted = 0, interpolated = 0;
  std::vector<std::string> indexed;
  std::vector<std::string> index_txt(settings);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const Job &job = jobs[j];
    const Result &r = results[j];
    const std::string stem = stem_of(job.number);
    const std::string prefix = opts.settings.empty() ? "" : opts.settings[job.setting].name + "/";
    if (!r.ok) {
      std::fprintf(stderr, "caradel-standin: skipped %s%s \"%s\": %s\n", prefix.c_str(), stem.c_str(),
                   texts[job.text].c_str(), r.why.c_str());
      ++skipped;
      continue;
    }
    index_txt[job.setting] += stem + "\t" + texts[job.text] + "\n";
    indexed.push_back(prefix + stem + ".json");
    std::printf("%s%s: %d segments, %d exact, %d substituted, %d interpolated\n", prefix.c_str(), stem.c_str(),
                r.exact + r.substituted + r.interpolated, r.exact, r.substituted, r.interpolated);
    exact += r.exact;
    substituted += r.substituted;
    interpolated += r.interpolated;
    ++written;
  }
  for (std::size_t s = 0; s < settings; ++s) {
    const std::string path = setting_dir(opts, s) + "/index.txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << index_txt[s];
    out.close();
    if (!out) {
      std::fprintf(stderr, "caradel-standin: cannot write %s\n", path.c_str());
      return kExitFailure;
    }
  }
  if (!labels_write_index(opts.out_dir + "/index.json", indexed, &error)) {
    std::fprintf(stderr, "caradel-standin: %s\n", error.c_str());
    return kExitFailure;
  }
  if (opts.settings.empty())
    std::printf("%d sentences written, %d skipped; segments: %ld exact, %ld substituted, %ld interpolated\n",
                written, skipped, exact, substituted, interpolated);
  else
    std::printf("%d recordings written (%zu sentences at %zu settings), %d skipped; segments: %ld exact, %ld "
                "substituted, %ld interpolated\n",
                written, texts.size(), settings, skipped, exact, substituted, interpolated);
  return kExitOk;
}
