/*
** caradel-voicebuild: the voice database from a speaker's recordings. Every
** recording of the index is analysed with the voice, its segments checked
** against its labels, and cut into one unit per pair of neighbouring
** phones; the units are coded as Vorbis (kind 8) into the database of the
** voice's identity below the output voice directory. Analysis and coding
** run on --jobs threads, merged in the index's order: the same bytes for
** any number of threads.
*/
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "gen/voice_identity.h"
#include "tools/devvoice.h"
#include "tools/output_file.h"
#include "tools/tool_main.h"
#include "tools/voicebuild/audio_in.h"
#include "tools/voicebuild/cutting.h"
#include "tools/voicebuild/labels.h"
#include "tools/voxdb_writer.h"

namespace {

// The upper bound of --jobs, which parse_args tests; run lowers the count further to the number of
// recordings.
constexpr int kMaxJobs = 256;

// A printf format, not plain text: usage fills in the voice's name, its checksum value and the
// sample rate. The name stands twice in the path, hence the numbered conversions; a literal
// percent sign added here would have to be doubled.
constexpr char kUsage[] =
    "usage: caradel-voicebuild [--plugin PATH] [--voice DIR] [--jobs N] [--quality Q]\n"
    "                          [--report FILE] [--provenance FILE] --out VOICE_DIR RECORDINGS\n"
    "\n"
    "Builds the voice database from the recordings below RECORDINGS: its index.json\n"
    "lists the labels files (\"caradel-labels 1\"), each naming its audio. Every\n"
    "recording is analysed with the voice (--plugin, --voice: any voice directory the\n"
    "plug-in registers, e.g. the development voice), checked against its labels\n"
    "(a mismatch skips it with a message) and cut into diphone units. Writes\n"
    "VOICE_DIR/%1$s/%2$u/%1$s22v, Vorbis (kind 8) at %3$d Hz.\n"
    "\n"
    "  --jobs N          threads for the analysis and the coding (default 1); the\n"
    "                    database is the same for any N\n"
    "  --quality Q       Vorbis quality -0.1..1.0 (default 0.5)\n"
    "  --report FILE     the figures as JSON: recordings, units, diphones, candidates\n"
    "                    per diphone (median, 90th percentile), size, time\n"
    "  --provenance FILE one line per unit, UNIT RECORDING POSITION LABELS: its id, the\n"
    "                    recording (0.. in index order), its left phone's segment and\n"
    "                    the labels file\n";

// An empty string means the option was not given. parse_args insists on out and recordings, run
// writes no report or provenance file when its path is empty, and plugin and voice go to
// engine_open as they stand.
struct Options {
  std::string plugin, voice, out, recordings, report, provenance;
  int jobs = 1;
  float quality = 0.5f;
};

/* What one recording gave: units, or why it gave none. */
struct RecordingResult {
  CutUnits cut;
  std::string skipped; /* a mismatch or a label problem: the build goes on */
  std::string error;   /* an unreadable file: the build fails */
};

/* ---- one recording ---- */

/* The voice's analysis of a UTF-8 prompt read as plain text, or null with a
** message; release it with engine_utterance_free. */
Utterance *analyse(Engine *engine, const std::string &utf8, std::string *error) {
  EngineText text;
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  std::string notes;
  if (!engine_read_text(utf8, plain, &text, error, &notes)) return nullptr;
  return engine_utterance(engine, text);
}

/* Reads the recording of the labels file at labels_path, analyses its
** prompt and cuts its units. */
RecordingResult build_recording(Engine *engine, const std::string &labels_path) {
  // With both result strings empty the recording counts as used. Unreadable labels or audio, and a
  // rate that contradicts the labels, fill error, which ends the build before the database is
  // written; trouble with the text, the segments or the cutting fills skipped, which costs just
  // this recording.
  RecordingResult r;
  LabelledRecording rec;
  if (!labels_read(labels_path, &rec, &r.error)) return r;
  // The audio is looked up beside the labels file, not in the working directory. If rec.audio is
  // an absolute path, the / operator drops the parent directory and uses it alone.
  const std::string audio_path = (std::filesystem::path(labels_path).parent_path() / rec.audio).string();
  std::vector<std::int16_t> samples;
  int file_rate = 0;
  if (!audio_in_read(audio_path, kVoiceSampleRate, &samples, &file_rate, &r.error)) return r;
  // It is the rate of the file that must agree with the labels, not kVoiceSampleRate, the rate
  // that cut_recording is told for the samples.
  if (file_rate != rec.sample_rate) {
    r.error = labels_path + ": sample_rate " + std::to_string(rec.sample_rate) + " Hz, but " + audio_path +
              " is at " + std::to_string(file_rate) + " Hz";
    return r;
  }
  std::string why;
  Utterance *utt = analyse(engine, rec.text, &why);
  if (utt == nullptr) {
    // The fixed prefix keeps skipped non-empty even if why was left empty; the merge in run
    // recognises a skip by that alone.
    r.skipped = "the text cannot be read: " + why;
    return r;
  }
  why = cut_mismatch(utt, rec.segments);
  // Cutting is tried only when cut_mismatch had nothing to report. If it fails, whatever it had
  // put into r.cut is thrown away, so that a recording never adds half of its units.
  if (why.empty() && !cut_recording(rec, samples.data(), samples.size(), kVoiceSampleRate, utt, &r.cut, &why))
    r.cut = CutUnits{};
  engine_utterance_free(utt);
  if (!why.empty()) r.skipped = why;
  return r;
}

/* Builds recordings first, first + step, ... with an engine of its own;
** *open_error gets why the engine would not open (then nothing is built). */
void build_some(const Options &o, const std::vector<std::string> &labels, std::size_t first, std::size_t step,
                std::vector<RecordingResult> *results, std::string *open_error) {
  Engine *engine = engine_open(o.plugin, o.voice, open_error);
  if (engine == nullptr) return;
  // Threads take interleaved shares: with 7 recordings and a step of 3, first = 0 builds 0, 3, 6,
  // first = 1 builds 1, 4 and first = 2 builds 2, 5. The vector already has its full size and no
  // two threads write the same element, so no lock is needed.
  for (std::size_t i = first; i < labels.size(); i += step) (*results)[i] = build_recording(engine, labels[i]);
  engine_close(engine);
}

/* ---- figures ---- */

struct Figures {
  // When the report is written, used + skipped equals recordings, since an unreadable recording
  // ends the build earlier. dropped counts neighbouring phones too short to cut; median, p90 and
  // most are units per diphone.
  std::size_t recordings = 0, used = 0, skipped = 0, units = 0, dropped = 0, diphones = 0;
  std::size_t median = 0, p90 = 0, most = 0;
  std::string most_diphone;
  std::size_t bytes = 0;
  float quality = 0;
  double seconds = 0, analysis_seconds = 0, coding_seconds = 0;
};

/* The nearest-rank percentile q (0..1] of sorted counts. */
std::size_t percentile(const std::vector<std::size_t> &sorted, double q) {
  if (sorted.empty()) return 0;
  // Ranks count from 1, hence the - 1 at the index. With 5 counts the median is ceil(2.5) = 3, so
  // sorted[2], and the 90th percentile is ceil(4.5) = 5, so sorted[4]. With 4 counts the median is
  // rank 2, the lower of the middle two; nothing is averaged.
  std::size_t rank = static_cast<std::size_t>(std::ceil(q * sorted.size()));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void candidates(const std::vector<VoxdbUnit> &units, Figures *f) {
  std::map<std::string, std::size_t> per;
  for (const VoxdbUnit &u : units) ++per[u.left + "-" + u.right];
  std::vector<std::size_t> counts;
  for (const auto &[name, count] : per) {
    counts.push_back(count);
    // The map runs in name order and the comparison is strict, so among diphones with equally many
    // units the first name wins and the report does not depend on chance.
    if (count > f->most) f->most = count, f->most_diphone = name;
  }
  std::sort(counts.begin(), counts.end());
  f->diphones = counts.size();
  f->median = percentile(counts, 0.5);
  f->p90 = percentile(counts, 0.9);
}

bool write_report(const std::string &path, const Figures &f, const Options &o, std::string *error) {
  // ordered_json keeps the keys in the order they are set here; a plain json object would sort
  // them by name.
  nlohmann::ordered_json j;
  j["recordings"] = f.recordings;
  j["recordings_used"] = f.used;
  j["recordings_skipped"] = f.skipped;
  j["units"] = f.units;
  j["pairs_dropped"] = f.dropped;
  j["diphones"] = f.diphones;
  j["candidates_median"] = f.median;
  j["candidates_p90"] = f.p90;
  j["candidates_most"] = f.most;
  j["candidates_most_diphone"] = f.most_diphone;
  j["database_bytes"] = f.bytes;
  j["vorbis_quality"] = std::round(f.quality * 100) / 100;
  j["jobs"] = o.jobs;
  // Times are rounded to tenths of a second: 12.34 becomes 123.4, then 123, then 12.3.
  j["seconds"] = std::round(f.seconds * 10) / 10;
  j["analysis_seconds"] = std::round(f.analysis_seconds * 10) / 10;
  j["coding_seconds"] = std::round(f.coding_seconds * 10) / 10;
  std::ofstream out(path, std::ios::trunc);
  out << j.dump(2) << "\n";
  // Flushing before the test brings out errors that are still hidden in the buffer, such as a full
  // disk. A failed open also leaves the stream in a failed state, so this one test covers both.
  out.flush();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

/* Lines UNIT RECORDING POSITION LABELS in unit id order. */
bool write_provenance(const std::string &path, const std::vector<std::uint32_t> &unit_ids,
                      const std::vector<std::pair<std::size_t, std::size_t>> &where,
                      const std::vector<std::string> &labels, const std::string &root, std::string *error) {
  // unit_ids maps a unit's place in the build to its id in the database; by_id is the reverse.
  // From unit_ids {2, 0, 1} it becomes {1, 2, 0}, so the line of id 0 describes where[1]. The ids
  // must be a permutation of 0 .. n - 1, or an entry is overwritten or written out of range.
  std::vector<std::size_t> by_id(unit_ids.size());
  for (std::size_t k = 0; k < unit_ids.size(); ++k) by_id[unit_ids[k]] = k;
  std::ofstream out(path, std::ios::trunc);
  out << "# unit recording position labels: where each unit of the database was cut\n";
  for (std::size_t id = 0; id < by_id.size(); ++id) {
    const auto &[rec, pos] = where[by_id[id]];
    out << id << ' ' << rec << ' ' << pos << ' '
        << std::filesystem::path(labels[rec]).lexically_relative(root).string() << '\n';
  }
  out.flush();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

/* ---- the command line ---- */

bool parse_args(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it. It does not look at the
    // value, so one that begins with a dash is accepted; at the end of the line it returns false.
    auto value = [&](std::string *out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (a == "--plugin") ok = value(&o->plugin);
    else if (a == "--voice") ok = value(&o->voice);
    else if (a == "--out" || a == "-o") ok = value(&o->out);
    else if (a == "--report") ok = value(&o->report);
    else if (a == "--provenance") ok = value(&o->provenance);
    else if (a == "--jobs" || a == "-j") {
      // The number must fill the whole value: for "8x" p stops at the x, and from_chars takes no
      // leading plus sign or blank. A missing value is turned into the same error code as a
      // malformed one.
      auto [p, ec] = value(&v) ? std::from_chars(v.data(), v.data() + v.size(), o->jobs)
                               : std::from_chars_result{nullptr, std::errc::invalid_argument};
      ok = ec == std::errc() && p == v.data() + v.size() && o->jobs >= 1 && o->jobs <= kMaxJobs;
    } else if (a == "--quality") {
      char *end = nullptr;
      ok = value(&v) && !v.empty();
      // end is set only if there was a value, which is why the next line tests ok first. Trailing
      // characters are refused, and so is "nan", as it fails both range comparisons.
      if (ok) o->quality = std::strtof(v.c_str(), &end);
      ok = ok && *end == '\0' && o->quality >= -0.1f && o->quality <= 1.0f;
    } else if (!a.empty() && a[0] != '-' && o->recordings.empty()) {
      o->recordings = a;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "caradel-voicebuild: bad argument %s\n", a.c_str());
      return false;
    }
  }
  // A missing --out or RECORDINGS gets no message of its own; the usage text that run prints has
  // to explain it.
  return !o->out.empty() && !o->recordings.empty();
}

void usage(std::FILE *to) {
  std::fprintf(to, kUsage, kVoiceName, static_cast<unsigned>(kVoiceChecksumValue), kVoiceSampleRate);
}

int fail(const std::string &message) {
  std::fprintf(stderr, "caradel-voicebuild: %s\n", message.c_str());
  return kExitFailure;
}

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

/* The program; main runs it through tool_main. */
static int run(int argc, char **argv) {
  // Help is looked for before any parsing, so it is printed even when other arguments are wrong.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return kExitOk;
    }
  Options o;
  if (!parse_args(argc, argv, &o)) {
    usage(stderr);
    return kExitUsage;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  VoxdbOptions vo;
  vo.codec = VOXDB_VORBIS;
  vo.sample_rate = kVoiceSampleRate;
  vo.vorbis_quality = o.quality;
  vo.jobs = o.jobs;
  const std::string path = devvoice_path(o.out, vo);
  /* Before the analysis, which takes minutes: an output that cannot be
  ** replaced fails now. */
  if (!output_file_check(path, &error)) return fail(error);
  std::vector<std::string> labels;
  if (!labels_read_index(o.recordings + "/index.json", &labels, &error)) return fail(error);
  if (labels.empty()) return fail(o.recordings + "/index.json lists no recordings");

  /* Each thread analyses every jobs-th recording with an engine of its own
  ** (an engine serves one thread); the results are read in index order. */
  std::vector<RecordingResult> results(labels.size());
  // No thread is started without a recording: 5 recordings with --jobs 8 give 5 threads. labels is
  // not empty here, so there is at least one share and open_errors[0] exists.
  const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(o.jobs), labels.size());
  std::vector<std::string> open_errors(jobs);
  {
    std::vector<std::thread> workers;
    // Share 0 runs on this thread, so the workers start at 1. The joins must come before
    // open_errors and results are read, and before the locals that the threads refer to go away.
    for (std::size_t t = 1; t < jobs; ++t)
      workers.emplace_back(build_some, std::cref(o), std::cref(labels), t, jobs, &results, &open_errors[t]);
    build_some(o, labels, 0, jobs, &results, &open_errors[0]);
    for (std::thread &w : workers) w.join();
  }
  // This must come before the merge: the recordings of a thread without an engine still hold
  // default results, which the merge would count as used with no units.
  for (const std::string &e : open_errors)
    if (!e.empty()) return fail(e + " (--plugin PATH and --voice DIR name the plug-in and the voice)");

  Figures f;
  f.recordings = labels.size();
  std::vector<VoxdbUnit> units;
  std::vector<std::pair<std::size_t, std::size_t>> where; /* recording, position of each unit */
  std::size_t errors = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    RecordingResult &r = results[i];
    // The loop goes on after an unreadable recording, so one run names all of them; the build
    // fails only after the loop.
    if (!r.error.empty()) {
      std::fprintf(stderr, "caradel-voicebuild: %s\n", r.error.c_str());
      ++errors;
    } else if (!r.skipped.empty()) {
      std::fprintf(stderr, "caradel-voicebuild: %s skipped: %s\n", labels[i].c_str(), r.skipped.c_str());
      ++f.skipped;
    } else {
      ++f.used;
      f.dropped += r.cut.dropped;
      // units and where grow in step: where[k] tells the origin of units[k]. write_provenance
      // relies on this, so a unit must not be added, removed or moved in one of them alone.
      for (std::size_t k = 0; k < r.cut.units.size(); ++k) {
        units.push_back(std::move(r.cut.units[k]));
        where.emplace_back(i, r.cut.positions[k]);
      }
    }
    r = RecordingResult{}; /* the units moved out; free the rest early */
  }
  if (errors > 0) return fail(std::to_string(errors) + " of " + std::to_string(labels.size()) +
                              " recordings could not be read; nothing written");
  if (units.empty()) return fail("no units: every recording was skipped");
  f.analysis_seconds = since(start);

  const auto coding = std::chrono::steady_clock::now();
  std::error_code ec;
  // Directories that already exist are no error here. They are made only now, so a build that
  // failed earlier leaves no empty directories behind.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return fail("cannot create " + std::filesystem::path(path).parent_path().string() + ": " + ec.message());
  VoxdbBuildInfo info;
  if (!voxdb_write_file(path, units, vo, &info, &error)) return fail(error);
  f.coding_seconds = since(coding);

  f.units = units.size();
  candidates(units, &f);
  f.bytes = info.file_size;
  f.quality = info.vorbis_quality;
  f.seconds = since(start);
  // The database is already in place here: if the provenance or the report cannot be written, the
  // exit status is a failure but the database stays.
  if (!o.provenance.empty() && !write_provenance(o.provenance, info.unit_ids, where, labels, o.recordings, &error))
    return fail(error);
  if (!o.report.empty() && !write_report(o.report, f, o, &error)) return fail(error);

  std::printf("recordings: %zu, %zu used, %zu skipped\n", f.recordings, f.used, f.skipped);
  std::printf("units: %zu in %zu diphones (%zu pairs of phones too short to cut)\n", f.units, f.diphones,
              f.dropped);
  std::printf("candidates per diphone: median %zu, 90th percentile %zu, most %zu (%s)\n", f.median, f.p90,
              f.most, f.most_diphone.c_str());
  std::printf("database: %s, %zu bytes (%.1f MiB), Vorbis quality %.2f\n", path.c_str(), f.bytes,
              f.bytes / 1048576.0, f.quality);
  std::printf("time: %.1f s (analysis and cutting %.1f s, coding %.1f s) on %d threads\n", f.seconds,
              f.analysis_seconds, f.coding_seconds, o.jobs);
  return kExitOk;
}

int main(int argc, char **argv) { return tool_main("caradel-voicebuild", run, argc, argv); }
