/*
** caradel-voice-figures: how close the shipped voice comes to its speaker
** on sentences it never recorded. For each held-out sentence it speaks the
** text twice, with the unit search and with a naive back end (the first
** unit of every diphone, butted), and compares both with the speaker's own
** recording of the sentence by mel-cepstral distortion; it also reports the
** joins (share between units that were neighbours in one recording, mean
** join cost, spectral jump across joins against inside units), coverage,
** and the voice's size, registration time and memory.
*/
#include <sys/resource.h>

#include <kiss_fftr.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/tool_main.h"
#include "tools/voicebuild/audio_in.h"

namespace {

// Opens the engine once, then walks the index line by line. Each recording is read at the engine's
// rate, its sentence is spoken by both back ends, and one shared MelAnalyser turns the three
// signals into cepstra, which mcd_dtw aligns and scores. Join, coverage and word counts come from
// the unit search's run alone. All sums are pooled over the sentences and become means only in the
// printing at the end; a recording or sentence that fails ends the run with 1 before anything is
// printed.
constexpr char kUsage[] =
    "usage: caradel-voice-figures [--plugin PATH] --voice DIR --reference DIR [--provenance FILE]\n"
    "                             [--pair DIR]\n"
    "  --voice DIR       the voice to measure\n"
    "  --reference DIR   the speaker's recordings of the held-out sentences: DIR/index.txt\n"
    "                    (\"STEM<TAB>sentence\" lines) and DIR/STEM.wav\n"
    "  --provenance FILE the builder's unit table (\"UNIT RECORDING POSITION\" lines): where each\n"
    "                    unit was cut, for the share of joins between recorded neighbours\n"
    "  --pair DIR        writes DIR/system.wav, DIR/naive.wav and DIR/speaker.wav of the first\n"
    "                    sentence, for a spectrogram\n";

/* ---- signals ---- */

struct Signal {
  int rate = 0;
  std::vector<float> samples; /* -1..1 */
};

/* The recording at path as a signal at rate Hz (resampled when the file has
** another rate). */
bool read_recording(const std::string &path, int rate, Signal *out, std::string *error) {
  std::vector<std::int16_t> samples;
  if (!audio_in_read(path, rate, &samples, nullptr, error)) return false;
  out->rate = rate;
  out->samples.resize(samples.size());
  // The same scale as CollectSink uses, so recording and speech compare directly: -32768 becomes
  // exactly -1 and 32767 falls just short of 1.
  for (std::size_t i = 0; i < samples.size(); ++i) out->samples[i] = samples[i] / 32768.0f;
  return true;
}

bool write_wav(const std::string &path, const Signal &s) {
  SF_INFO info{};
  info.samplerate = s.rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  // With one channel a frame is one sample, so the sample count serves as the frame count;
  // libsndfile converts the floats to the 16-bit format set above.
  sf_writef_float(f, s.samples.data(), static_cast<sf_count_t>(s.samples.size()));
  return sf_close(f) == 0;
}

/* ---- mel cepstra ---- */

constexpr int kBands = 24;
// Must stay below kBands: at n = 24 every cosine in cepstra() would be cos(pi * (m + 0.5)) = 0.
constexpr int kCepstra = 13;   /* c1..c13; c0 (the level) is left out */
constexpr double kFrameSeconds = 0.025, kHopSeconds = 0.005;
constexpr double kSilenceDb = 40; /* frames this far below the loudest are silence */

/* Frames of log mel band energies (natural log of power) and their
** cepstra, every kHopSeconds, a Hann window of kFrameSeconds. */
struct MelAnalyser {
  // Fixes the sizes, the window and the filters for one rate, so every signal given to bands() or
  // cepstra() must have that rate.
  explicit MelAnalyser(int rate) : rate_(rate) {
    frame_ = static_cast<int>(kFrameSeconds * rate);
    // The smallest power of two that holds a frame: at 22050 Hz a frame is 551 samples and the
    // transform 1024, the rest being zeros.
    fft_ = 1;
    while (fft_ < frame_) fft_ *= 2;
    cfg_ = kiss_fftr_alloc(fft_, 0, nullptr, nullptr);
    window_.resize(frame_);
    // The half-sample offset makes the window symmetric, with no sample wasted on a zero at either
    // end.
    for (int i = 0; i < frame_; ++i) window_[i] = 0.5f - 0.5f * std::cos(2 * M_PI * (i + 0.5) / frame_);
    /* Triangular filters equally spaced in mel from 80 Hz to rate/2. */
    auto mel = [](double hz) { return 2595.0 * std::log10(1 + hz / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1); };
    const double lo = mel(80), hi = mel(rate / 2.0);
    std::vector<double> edges(kBands + 2);
    // Edges in fractional bins, 80 Hz at 22050 Hz and 1024 points being bin 3.7. Band b rises from
    // edge b to edge b + 1 and falls to edge b + 2, hence two edges more than bands.
    for (int b = 0; b < kBands + 2; ++b) edges[b] = hz(lo + (hi - lo) * b / (kBands + 1)) * fft_ / rate;
    filters_.assign(kBands, std::vector<float>(fft_ / 2 + 1, 0.0f));
    for (int b = 0; b < kBands; ++b)
      for (int k = 0; k <= fft_ / 2; ++k) {
        double w = 0;
        // The 1e-9 keeps the division finite should two edges coincide.
        if (k >= edges[b] && k <= edges[b + 1]) w = (k - edges[b]) / std::max(1e-9, edges[b + 1] - edges[b]);
        else if (k > edges[b + 1] && k <= edges[b + 2])
          w = (edges[b + 2] - k) / std::max(1e-9, edges[b + 2] - edges[b + 1]);
        filters_[b][k] = static_cast<float>(w);
      }
  }
  ~MelAnalyser() { kiss_fftr_free(cfg_); }
  // The object owns its plan; a copy would free the same plan a second time.
  MelAnalyser(const MelAnalyser &) = delete;
  MelAnalyser &operator=(const MelAnalyser &) = delete;

  /* Log band energies of the frame centred at sample `centre`. */
  std::vector<double> bands(const Signal &s, long centre) {
    std::vector<float> in(fft_, 0.0f);
    for (int i = 0; i < frame_; ++i) {
      // Positions before the first or after the last sample stay zero, so a join close to either
      // end of the signal still gets a full frame.
      long at = centre - frame_ / 2 + i;
      if (at >= 0 && at < static_cast<long>(s.samples.size())) in[i] = s.samples[at] * window_[i];
    }
    std::vector<kiss_fft_cpx> spec(fft_ / 2 + 1);
    kiss_fftr(cfg_, in.data(), spec.data());
    std::vector<double> out(kBands);
    for (int b = 0; b < kBands; ++b) {
      // The floor keeps the logarithm finite: a band without energy comes out as 0.5 * ln(1e-10),
      // about -11.5.
      double e = 1e-10;
      for (int k = 0; k <= fft_ / 2; ++k)
        e += filters_[b][k] * (static_cast<double>(spec[k].r) * spec[k].r + static_cast<double>(spec[k].i) * spec[k].i);
      out[b] = 0.5 * std::log(e); /* log amplitude, as mel-cepstral distortion is defined on */
    }
    return out;
  }

  /* Cepstra c1..c13 of every frame, with silent frames left out. */
  std::vector<std::vector<double>> cepstra(const Signal &s) {
    std::vector<std::vector<double>> frames, out;
    std::vector<double> level;
    const long hop = static_cast<long>(kHopSeconds * rate_);
    // Starts and stops half a frame from the ends. A signal shorter than that allows yields no
    // frames, which mcd_dtw answers with -1.
    for (long c = frame_ / 2; c + frame_ / 2 <= static_cast<long>(s.samples.size()); c += hop) {
      std::vector<double> b = bands(s, c);
      double sum = 0;
      // Undoes the halved logarithm of bands(), so the sum is the frame's power over all bands.
      for (double x : b) sum += std::exp(2 * x);
      level.push_back(10 * std::log10(sum));
      std::vector<double> cep(kCepstra);
      for (int n = 1; n <= kCepstra; ++n) {
        double v = 0;
        // A cosine transform over the bands. For n >= 1 the cosines sum to zero, so a gain that
        // shifts all bands alike drops out and loudness does not count as distortion.
        for (int m = 0; m < kBands; ++m) v += b[m] * std::cos(M_PI * n * (m + 0.5) / kBands);
        // This factor makes the transform orthonormal, so distances between cepstra keep the scale
        // of the log band energies.
        cep[n - 1] = v * std::sqrt(2.0 / kBands);
      }
      frames.push_back(std::move(cep));
    }
    // The threshold is relative to this signal's own loudest frame, so a quiet recording is not
    // dropped. In a signal of pure zeros all frames are equally loud and all are kept.
    const double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (level[i] > loudest - kSilenceDb) out.push_back(std::move(frames[i]));
    return out;
  }

  int rate_, frame_, fft_;
  kiss_fftr_cfg cfg_;
  std::vector<float> window_;
  std::vector<std::vector<float>> filters_;
};

/* Distortion in dB between two cepstral frames. */
double frame_mcd(const std::vector<double> &a, const std::vector<double> &b) {
  double sum = 0;
  for (int d = 0; d < kCepstra; ++d) sum += (a[d] - b[d]) * (a[d] - b[d]);
  // The factors turn a distance in natural log amplitude into dB: a difference of 1 in a single
  // coefficient gives 4.34 * 1.41, about 6.14 dB.
  return 10.0 / std::log(10.0) * std::sqrt(2 * sum);
}

/* Mean distortion along the cheapest alignment (dynamic time warping with
** steps (1,0), (0,1), (1,1)); -1 when either side has no frames. */
double mcd_dtw(const std::vector<std::vector<double>> &a, const std::vector<std::vector<double>> &b) {
  const std::size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0) return -1;
  // Both tables hold every cell, row by row, so time and memory grow with n * m: two sides of 1000
  // frames need a million cells.
  std::vector<double> cost(n * m), total(n * m);
  // Number of cells on the cheapest path to each cell, needed for the mean at the end.
  std::vector<int> steps(n * m);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      double c = frame_mcd(a[i], b[j]);
      cost[i * m + j] = c;
      if (i == 0 && j == 0) {
        total[0] = c;
        steps[0] = 1;
        continue;
      }
      // Every cell but the first has at least one predecessor, already filled in by the loop
      // order, so this start value is always replaced.
      double best = 1e300;
      int len = 0;
      // The comparison is strict, so on a tie the predecessor tried first wins and the diagonal,
      // tried last, loses.
      auto take = [&](std::size_t pi, std::size_t pj) {
        double t = total[pi * m + pj];
        if (t < best) best = t, len = steps[pi * m + pj];
      };
      if (i > 0) take(i - 1, j);
      if (j > 0) take(i, j - 1);
      if (i > 0 && j > 0) take(i - 1, j - 1);
      total[i * m + j] = best + c;
      steps[i * m + j] = len + 1;
    }
  // The path is chosen by its least total and only then divided by its own length, so sentences of
  // different lengths compare.
  return total[n * m - 1] / steps[n * m - 1];
}

/* ---- speaking ---- */

class CollectSink : public EngineSink {
 public:
  bool audio(const std::int16_t *s, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) samples.push_back(s[i] / 32768.0f);
    return true;
  }
  // The comparison adds 1 for a word and 0 for other kinds of event.
  void timing(const EngineTiming &t) override { words += t.kind == EngineTiming::kWord; }
  std::vector<float> samples;
  std::size_t words = 0;
};

struct Spoken {
  Signal signal;
  EngineSayStats stats;
  std::size_t words = 0;
};

// Fills out only when both engine calls succeed; on false, error is what the caller prints.
bool speak(Engine *engine, const std::string &utf8, bool naive, Spoken *out, std::string *error) {
  EngineText text;
  std::string notes;
  if (!engine_read_text(utf8, {}, &text, error, &notes)) return false;
  CollectSink sink;
  EngineSayOptions options;
  options.naive = naive;
  // The engine gets a pointer into out, so out has to live until engine_say returns.
  options.stats = &out->stats;
  if (!engine_say(engine, text, options, &sink, error)) return false;
  out->signal.rate = engine_voice_sample_rate(engine);
  out->signal.samples = std::move(sink.samples);
  out->words = sink.words;
  return true;
}

/* The mean log-band distance between the frames just before and just after
** each join, and the same a quarter of the way from a join to the next. */
void spectral_jumps(MelAnalyser &mel, const Signal &s, const std::vector<double> &joins, double *across,
                    double *inside, std::size_t *n_across, std::size_t *n_inside) {
  // Half a window to each side, so the earlier frame ends about where the later one begins and
  // neither mixes both sides of the place.
  const long half = static_cast<long>(0.0125 * s.rate); /* frames 25 ms apart, centred on the place */
  auto jump = [&](double seconds) {
    const long at = static_cast<long>(seconds * s.rate);
    std::vector<double> a = mel.bands(s, at - half), b = mel.bands(s, at + half);
    double d = 0;
    for (int k = 0; k < kBands; ++k) d += std::fabs(a[k] - b[k]);
    // The bands are natural log amplitudes, so 20 / ln 10 gives dB: a doubled amplitude is 0.693 *
    // 8.69, about 6 dB.
    return 20.0 / std::log(10.0) * d / kBands; /* dB per band */
  };
  // Adds to the caller's totals, so the final means weigh joins and not sentences. The times must
  // ascend. The 0.1 s limit puts the inside place at least 25 ms after the join, just as far as
  // the earlier frame reaches back; joins at 1.00 and 1.20 s are probed at 1.05 s.
  for (std::size_t i = 0; i < joins.size(); ++i) {
    *across += jump(joins[i]);
    ++*n_across;
    /* A quarter of the way to the next join: inside the unit's first
    ** phone, clear of the join and of the unit's phone boundary. */
    if (i + 1 < joins.size() && joins[i + 1] - joins[i] > 0.1) {
      *inside += jump(joins[i] + (joins[i + 1] - joins[i]) / 4);
      ++*n_inside;
    }
  }
}

// Takes a copy because it sorts. With p in 0..1 it picks the nearest rank without interpolating:
// for four values and p = 0.5 the index is 2, the upper of the middle two.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

}  // namespace

/* The program; main runs it through tool_main. */
static int run(int argc, char **argv) {
  std::string plugin, voice, reference, provenance, pair_dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string *to) {
      // An option at the end of the line has no value; the false makes it a bad argument.
      if (i + 1 >= argc) return false;
      *to = argv[++i];
      return true;
    };
    bool ok = a == "--plugin"       ? value(&plugin)
              : a == "--voice"      ? value(&voice)
              : a == "--reference"  ? value(&reference)
              : a == "--provenance" ? value(&provenance)
              : a == "--pair"       ? value(&pair_dir)
                                    : false;
    // Has to come before the test of ok, since the chain above does not know the help options and
    // leaves ok false.
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!ok) {
      std::fprintf(stderr, "caradel-voice-figures: bad argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // Only these two are required; an empty plugin path goes to engine_open as it is.
  if (voice.empty() || reference.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string error;
  // ru_maxrss is the highest resident size so far, so the reading must precede engine_open; the
  // later difference is how far opening raised that peak.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto t0 = std::chrono::steady_clock::now();
  Engine *engine = engine_open(plugin, voice, &error);
  auto t1 = std::chrono::steady_clock::now();
  if (engine == nullptr) {
    std::fprintf(stderr, "caradel-voice-figures: %s\n", error.c_str());
    return 1;
  }
  // Read before the unit table and the recordings are loaded, so that their memory is not counted
  // as the voice's.
  rusage after{};
  getrusage(RUSAGE_SELF, &after);

  /* unit -> (recording, position in it) */
  std::map<std::uint32_t, std::pair<long, long>> where;
  // Without a table the map stays empty, joins stays 0 and the line on recorded neighbours is not
  // printed.
  if (!provenance.empty()) {
    std::ifstream in(provenance);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      long u, r, p;
      // A line that does not start with three numbers is skipped; a unit listed twice keeps its
      // last entry.
      if (f >> u >> r >> p) where[static_cast<std::uint32_t>(u)] = {r, p};
    }
  }

  std::ifstream index(reference + "/index.txt");
  if (!index) {
    std::fprintf(stderr, "caradel-voice-figures: cannot read %s/index.txt\n", reference.c_str());
    return 1;
  }
  std::unique_ptr<MelAnalyser> mel;
  double mcd_sys = 0, mcd_naive = 0;
  std::size_t sentences = 0, joins = 0, neighbour_joins = 0, costed = 0, pairs = 0, gaps = 0, words = 0;
  double cost_sum = 0, across = 0, inside = 0;
  std::size_t n_across = 0, n_inside = 0;
  std::vector<double> per_sentence_gain;
  for (std::string line; std::getline(index, line);) {
    const std::size_t tab = line.find('\t');
    // Lines without a tab, blank ones included, are passed over.
    if (tab == std::string::npos) continue;
    const std::string stem = line.substr(0, tab), sentence = line.substr(tab + 1);
    Signal ref;
    if (!read_recording(reference + "/" + stem + ".wav", engine_voice_sample_rate(engine), &ref, &error)) {
      std::fprintf(stderr, "caradel-voice-figures: %s\n", error.c_str());
      return 1;
    }
    Spoken sys, naive;
    if (!speak(engine, sentence, false, &sys, &error) || !speak(engine, sentence, true, &naive, &error)) {
      std::fprintf(stderr, "caradel-voice-figures: %s: %s\n", stem.c_str(), error.c_str());
      return 1;
    }
    // read_recording sets ref.rate to the engine's rate, so the analyser made for the first
    // sentence fits all later signals too.
    if (mel == nullptr) mel = std::make_unique<MelAnalyser>(ref.rate);
    const auto ref_cep = mel->cepstra(ref);
    const double a = mcd_dtw(mel->cepstra(sys.signal), ref_cep), b = mcd_dtw(mel->cepstra(naive.signal), ref_cep);
    // A sentence without frames on some side is left out of every figure, coverage and joins
    // included.
    if (a < 0 || b < 0) continue;
    mcd_sys += a;
    mcd_naive += b;
    // Positive when the unit search comes closer to the speaker than the naive back end.
    per_sentence_gain.push_back(b - a);
    ++sentences;
    if (sentences == 1 && !pair_dir.empty()) {
      std::filesystem::create_directories(pair_dir);
      write_wav(pair_dir + "/system.wav", sys.signal);
      write_wav(pair_dir + "/naive.wav", naive.signal);
      write_wav(pair_dir + "/speaker.wav", ref);
    }
    /* Joins of the search's choice. */
    const EngineSayStats &st = sys.stats;
    // Written as k + 1 < size because size - 1 would wrap around for an empty list.
    for (std::size_t k = 0; k + 1 < st.unit_ids.size(); ++k) {
      auto p = where.find(st.unit_ids[k]), q = where.find(st.unit_ids[k + 1]);
      // Joins with a unit missing from the table count neither way, so they do not lower the
      // share.
      if (p != where.end() && q != where.end()) {
        ++joins;
        // Neighbours only in the recorded order: position 12 then 13 of one recording counts, 13
        // then 12 does not.
        neighbour_joins += p->second.first == q->second.first && q->second.second == p->second.second + 1;
      }
    }
    for (std::int64_t c : st.join_costs) {
      cost_sum += static_cast<double>(c);
      ++costed;
    }
    spectral_jumps(*mel, sys.signal, st.join_seconds, &across, &inside, &n_across, &n_inside);
    pairs += st.pairs;
    gaps += st.gaps;
    words += sys.words;
  }
  // Guards the divisions by sentences below.
  if (sentences == 0) {
    std::fprintf(stderr, "caradel-voice-figures: no sentence measured\n");
    return 1;
  }
  std::error_code ec;
  const std::string db = voice + "/vox_cy_caradel";
  std::uintmax_t bytes = 0;
  // If the directory cannot be opened, ec takes the error, the loop has nothing to visit and the
  // size stays 0.
  for (auto &e : std::filesystem::recursive_directory_iterator(db, ec))
    if (e.is_regular_file()) bytes += e.file_size();

  std::printf("held-out sentences measured: %zu\n", sentences);
  std::printf("mel-cepstral distortion to the speaker (dB, DTW, c1..c13, silence excluded):\n");
  std::printf("  unit search  %.2f\n  naive        %.2f\n  difference   %.2f (the search better on %zu of %zu sentences; "
              "median gain %.2f)\n",
              mcd_sys / sentences, mcd_naive / sentences, (mcd_naive - mcd_sys) / sentences,
              static_cast<std::size_t>(std::count_if(per_sentence_gain.begin(), per_sentence_gain.end(),
                                                     [](double g) { return g > 0; })),
              sentences, percentile(per_sentence_gain, 0.5));
  if (joins > 0)
    std::printf("joins between units that were neighbours in one recording: %.1f%% (%zu of %zu)\n",
                100.0 * neighbour_joins / joins, neighbour_joins, joins);
  if (costed > 0) std::printf("mean join cost: %.1f over %zu joins\n", cost_sum / costed, costed);
  if (n_across > 0 && n_inside > 0)
    std::printf("spectral jump (mean |log mel band difference|, dB a band): across joins %.2f, inside units %.2f\n",
                across / n_across, inside / n_inside);
  // The conditionals avoid dividing by zero. With 400 pairs and 6 gaps the coverage is 98.50%.
  std::printf("coverage: %.2f%% of the held-out diphones in the database; %.2f gaps bridged per 100 words\n",
              pairs ? 100.0 * (pairs - gaps) / pairs : 0.0, words ? 100.0 * gaps / words : 0.0);
  std::printf("database: %.1f MiB\n", bytes / 1048576.0);
  // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB.
  std::printf("registration: %.1f ms, resident memory after it %.1f MiB (%.1f MiB more)\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(), after.ru_maxrss / 1024.0,
              (after.ru_maxrss - before.ru_maxrss) / 1024.0);
  engine_close(engine);
  return 0;
}

int main(int argc, char **argv) { return tool_main("caradel-voice-figures", run, argc, argv); }
