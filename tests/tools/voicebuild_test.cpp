/*
** caradel-voicebuild on a few recordings the test makes: labels from the
** voice's own analysis, audio synthesised phone by phone. The database it
** writes must register, pass the checker, hold one unit per pair of
** neighbouring phones with the boundary and the phone records of the
** analysis, and come out the same for any number of threads; bad labels
** are skipped and broken audio stops the build, each naming its file.
*/
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/phone_records.h"
#include "tests/tools/builder_fixture.h"
#include "tools/voicebuild/audio_in.h"
#include "tools/voicebuild/cutting.h"
#include "tools/voicebuild/labels.h"
#include "tools/voicebuild/pitch.h"
#include "tools/wav_reader.h"

namespace voxdb_test {
namespace {

constexpr int kRate = 22050;

/* The fixture's prompts: 3 recordings, 25 pairs of neighbouring phones. */
const char *const kPrompts[] = {"Bore da.", "Da iawn.", "Nos da, cariad."};

std::string builder() { return CARADEL_VOICEBUILD_TOOL; }

std::string voice_args() {
  return std::string("--plugin '") + CARADEL_PLUGIN_PATH + "' --voice '" + CARADEL_DEVVOICE_DIR + "' ";
}

/* How long the fixture's speaker holds a phone, seconds. */
double phone_seconds(const std::string &phone, std::size_t i) {
  if (phone == kLabelsPause) return 0.150;
  return 0.060 + 0.010 * static_cast<double>(i % 4);
}

/* A phone's sound: silence for a pause, else a 110..150 Hz buzz with
** partials placed by the phone's name, so every phone sounds its own. */
void phone_sound(const std::string &phone, std::size_t n, std::vector<std::int16_t> *out) {
  if (phone == kLabelsPause) {
    out->insert(out->end(), n, 0);
    return;
  }
  unsigned h = 0;
  for (unsigned char c : phone) h = h * 31 + c;
  const double f0 = 110.0 + 10.0 * (h % 5), f1 = 300.0 + 50.0 * (h % 13), f2 = 1200.0 + 90.0 * (h % 17);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(out->size()) / kRate;
    const double v = 0.30 * std::sin(2 * M_PI * f0 * t) + 0.20 * std::sin(2 * M_PI * f1 * t) +
                     0.10 * std::sin(2 * M_PI * f2 * t);
    out->push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
  }
}

Utterance *analyse(Engine *engine, const std::string &utf8) {
  EngineText text;
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  std::string error, notes;
  if (!engine_read_text(utf8, plain, &text, &error, &notes)) return nullptr;
  return engine_utterance(engine, text);
}

/* One recording of the fixture: its labels, audio and analysis. */
struct Recording {
  LabelledRecording labels;
  std::vector<std::int16_t> audio;
  Utterance *utt = nullptr;
};

class VoiceBuild : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    std::string error;
    engine_ = engine_open(CARADEL_PLUGIN_PATH, CARADEL_DEVVOICE_DIR, &error);
    ASSERT_NE(engine_, nullptr) << error;
  }
  void TearDown() override {
    for (Recording &r : recordings_) engine_utterance_free(r.utt);
    engine_close(engine_);
    PluginFixture::TearDown();
  }

  /* The prompt's recording: the voice's segments, timed by phone_seconds,
  ** with their sounds. */
  Recording Record(const std::string &prompt, const std::string &audio_name) {
    Recording r;
    r.utt = analyse(engine_, prompt);
    EXPECT_NE(r.utt, nullptr) << prompt;
    r.labels.text = prompt;
    r.labels.audio = audio_name;
    r.labels.speaker = "fixture";
    r.labels.setting = "default";
    r.labels.sample_rate = kRate;
    r.labels.segments = labels_from_utterance(r.utt);
    double t = 0;
    for (std::size_t i = 0; i < r.labels.segments.size(); ++i) {
      LabelSegment &s = r.labels.segments[i];
      s.start = t;
      t = s.end = t + phone_seconds(s.phone, i);
      const std::size_t to = static_cast<std::size_t>(std::lround(s.end * kRate));
      phone_sound(s.phone, to - r.audio.size(), &r.audio);
    }
    return r;
  }

  /* Writes the fixture's recordings below dir (default/NNNN.json and .wav,
  ** index.json) and keeps them in recordings_. */
  void WriteRecordings(const ScratchDir &dir) {
    dir.make_dirs("rec/default");
    std::vector<std::string> listed;
    for (std::size_t k = 0; k < std::size(kPrompts); ++k) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "%04zu", k + 1);
      recordings_.push_back(Record(kPrompts[k], std::string(stem) + ".wav"));
      const Recording &r = recordings_.back();
      std::string error;
      ASSERT_TRUE(labels_write(dir.path("rec/default/") + stem + ".json", r.labels, &error)) << error;
      ASSERT_TRUE(wav_write(dir.path("rec/default/") + stem + ".wav", r.audio, kRate, &error)) << error;
      listed.push_back(std::string("default/") + stem + ".json");
    }
    std::string error;
    ASSERT_TRUE(labels_write_index(dir.path("rec/index.json"), listed, &error)) << error;
  }

  CommandResult Build(const ScratchDir &dir, const std::string &out, int jobs) {
    return run_command(builder() + " " + voice_args() + "--jobs " + std::to_string(jobs) + " --report '" +
                       dir.path(out + ".json") + "' --provenance '" + dir.path(out + ".txt") + "' --out '" +
                       dir.path(out) + "' '" + dir.path("rec") + "'");
  }

  static std::string DbPath(const std::string &voice_dir) {
    return voice_dir + "/" + kVoiceName + "/" + std::to_string(kVoiceChecksumValue) + "/" + kVoiceName + "22v";
  }

  Engine *engine_ = nullptr;
  std::vector<Recording> recordings_;
};

/* The provenance file's lines: unit id -> (recording, position). */
std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> read_provenance(const std::string &path) {
  std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::uint32_t u;
    std::size_t r, p;
    if (f >> u >> r >> p) out[u] = {r, p};
  }
  return out;
}

std::string text(const char *s) { return s != nullptr ? s : "(null)"; }

/* Every field of two records but measure. */
void expect_same_record(const PhoneContext &a, const PhoneContext &b, const std::string &what) {
  const char *const PhoneContext::*texts[] = {
      &PhoneContext::far_name_1, &PhoneContext::near_name_1, &PhoneContext::name,
      &PhoneContext::near_name_2, &PhoneContext::far_name_2, &PhoneContext::label,
      &PhoneContext::near_word_class_1, &PhoneContext::word_class, &PhoneContext::near_word_class_2,
      &PhoneContext::endtone, &PhoneContext::vc, &PhoneContext::cvox, &PhoneContext::ctype};
  for (std::size_t k = 0; k < std::size(texts); ++k)
    EXPECT_EQ(text(a.*texts[k]), text(b.*texts[k])) << what << ", text field " << k;
  const std::uint8_t PhoneContext::*bytes[] = {
      &PhoneContext::pos_a_start, &PhoneContext::pos_a_end, &PhoneContext::pos_a_span, &PhoneContext::match_a,
      &PhoneContext::pos_b_start, &PhoneContext::pos_b_end, &PhoneContext::edge_a, &PhoneContext::edge_b,
      &PhoneContext::match_b, &PhoneContext::match_c, &PhoneContext::label_level, &PhoneContext::match_d,
      &PhoneContext::edge_c, &PhoneContext::edge_d, &PhoneContext::match_e, &PhoneContext::match_f,
      &PhoneContext::edge_e, &PhoneContext::edge_f};
  for (std::size_t k = 0; k < std::size(bytes); ++k)
    EXPECT_EQ(a.*bytes[k], b.*bytes[k]) << what << ", byte field " << k;
}

/* The database registers and passes the checker; every diphone has as many
** units as the recordings have pairs of it; each unit's boundary is the
** label boundary inside it, its audio the recording's at that place, its
** records the analysis' with the labelled durations. */
TEST_F(VoiceBuild, UnitsAreTheRecordingsPairsWithTheirBoundariesAndRecords) {
  ScratchDir dir;
  WriteRecordings(dir);
  CommandResult r = Build(dir, "voice", 2);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("recordings: 3, 3 used, 0 skipped"), std::string::npos) << r.output;

  CommandResult info = run_command(tool() + " info '" + DbPath(dir.path("voice")) + "'");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("valid"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("codec        8\n"), std::string::npos) << info.output;

  Voice *voice = Register(dir.path("voice"));
  ASSERT_NE(voice, nullptr);
  const DiphoneDb *db = DiphoneDbOf(voice);
  ASSERT_NE(db, nullptr);
  UnitTables t;
  char why[200];
  ASSERT_EQ(unit_tables_open(db, &t, why, sizeof why), 1) << why;

  std::map<std::string, std::uint32_t> want;
  std::size_t pairs = 0;
  for (const Recording &rec : recordings_)
    for (std::size_t i = 0; i + 1 < rec.labels.segments.size(); ++i, ++pairs)
      ++want[rec.labels.segments[i].phone + "-" + rec.labels.segments[i + 1].phone];
  ASSERT_EQ(pairs, 25u);
  EXPECT_EQ(t.unit_count, pairs);
  EXPECT_EQ(t.diphone_count, want.size());
  for (const auto &[name, count] : want) {
    std::int32_t k = unit_tables_find_diphone(&t, name.c_str());
    ASSERT_GE(k, 0) << name;
    std::uint32_t first = 0, n = 0;
    ASSERT_EQ(unit_tables_diphone_units(&t, static_cast<std::uint32_t>(k), &first, &n), 1);
    EXPECT_EQ(n, count) << name;
  }

  const auto where = read_provenance(dir.path("voice.txt"));
  ASSERT_EQ(where.size(), pairs);
  UnitAudioReader *reader = unit_reader_open(db);
  ASSERT_NE(reader, nullptr);
  PhoneTexts texts;
  for (const auto &[unit, at] : where) {
    const auto &[rec_index, pos] = at;
    ASSERT_LT(rec_index, recordings_.size());
    const Recording &rec = recordings_[rec_index];
    ASSERT_LT(pos + 1, rec.labels.segments.size());
    const LabelSegment &l = rec.labels.segments[pos], &rt = rec.labels.segments[pos + 1];
    const std::string what = "unit " + std::to_string(unit) + " (" + l.phone + "-" + rt.phone + ")";

    std::uint32_t boundary = 0, samples = 0;
    const std::uint8_t *record;
    std::uint32_t size;
    ASSERT_EQ(unit_tables_boundary(&t, unit, &boundary), 1);
    ASSERT_EQ(unit_tables_audio(&t, unit, &record, &size, &samples, nullptr), 1);
    /* Half of each phone, give or take the move to a period's phase; of a
    ** pause at most kCutPauseKeepSeconds. */
    const double slack = 0.5 / kPitchMinHz * kRate + 2;
    const double left_half = l.phone == kLabelsPause ? kCutPauseKeepSeconds * kRate : (l.end - l.start) / 2 * kRate;
    const double right_half =
        rt.phone == kLabelsPause ? kCutPauseKeepSeconds * kRate : (rt.end - rt.start) / 2 * kRate;
    EXPECT_GT(boundary, 0u) << what;
    EXPECT_LT(boundary, samples) << what;
    EXPECT_NEAR(boundary, left_half, slack) << what;
    EXPECT_NEAR(samples - boundary, right_half, slack) << what;

    /* The audio is the recording's from the cut before the label boundary. */
    const std::size_t label_boundary = static_cast<std::size_t>(std::lround(l.end * kRate));
    ASSERT_GE(label_boundary, boundary);
    const std::size_t from = label_boundary - boundary;
    ASSERT_LE(from + samples, rec.audio.size()) << what;
    Track *track = unit_reader_decode(reader, &t, unit);
    ASSERT_NE(track, nullptr) << what;
    ASSERT_EQ(track->num_frames, 2) << what;
    EXPECT_EQ(static_cast<std::uint32_t>(track->times[0]), boundary) << what;
    const std::vector<std::int16_t> got = track_samples(track);
    host_track_free(track);
    std::vector<std::int16_t> source(rec.audio.begin() + static_cast<std::ptrdiff_t>(from),
                                     rec.audio.begin() + static_cast<std::ptrdiff_t>(from + samples));
    if (l.phone != kLabelsPause || rt.phone != kLabelsPause) {
      EXPECT_GT(snr_db(source, got), 10.0) << what;
    }

    PhoneContext left{}, right{}, want_left{}, want_right{};
    ASSERT_EQ(unit_tables_phones(&t, unit, &left, &right), 1);
    ASSERT_TRUE(phone_records_unit(rec.utt, pos, &texts, &want_left, &want_right)) << what;
    expect_same_record(left, want_left, what + " left");
    expect_same_record(right, want_right, what + " right");
    EXPECT_FLOAT_EQ(left.measure, static_cast<float>(l.end - l.start)) << what;
    EXPECT_FLOAT_EQ(right.measure, static_cast<float>(rt.end - rt.start)) << what;
  }
  unit_reader_free(reader);

  /* The report holds the figures of this build. */
  const std::string report = read_file(dir.path("voice.json"));
  EXPECT_NE(report.find("\"units\": 25"), std::string::npos) << report;
  EXPECT_NE(report.find("\"diphones\": " + std::to_string(want.size())), std::string::npos) << report;
  EXPECT_NE(report.find("\"recordings_used\": 3"), std::string::npos) << report;
}

/* One thread or three: the same database and the same provenance. */
TEST_F(VoiceBuild, TheSameBytesForAnyNumberOfThreads) {
  ScratchDir dir;
  WriteRecordings(dir);
  CommandResult one = Build(dir, "one", 1), three = Build(dir, "three", 3);
  ASSERT_EQ(one.status, 0) << one.output;
  ASSERT_EQ(three.status, 0) << three.output;
  const std::string a = read_file(DbPath(dir.path("one"))), b = read_file(DbPath(dir.path("three")));
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << "databases differ: " << a.size() << " and " << b.size() << " bytes";
  EXPECT_EQ(read_file(dir.path("one.txt")), read_file(dir.path("three.txt")));
}

/* A recording whose labels name other phones than the voice's analysis is
** left out with a message naming its labels file; the others build. */
TEST_F(VoiceBuild, AMismatchingLabelIsSkippedNamingTheFile) {
  ScratchDir dir;
  WriteRecordings(dir);
  Recording changed = recordings_[1];
  changed.utt = nullptr;
  ASSERT_EQ(changed.labels.segments[1].phone, "d");
  changed.labels.segments[1].phone = "t";
  std::string error;
  ASSERT_TRUE(labels_write(dir.path("rec/default/0002.json"), changed.labels, &error)) << error;

  CommandResult r = Build(dir, "voice", 2);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(dir.path("rec/default/0002.json") + " skipped: segment 1 is d in the voice, t in the labels"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("recordings: 3, 2 used, 1 skipped"), std::string::npos) << r.output;
  const std::size_t pairs = recordings_[0].labels.segments.size() + recordings_[2].labels.segments.size() - 2;
  EXPECT_NE(r.output.find("units: " + std::to_string(pairs) + " in"), std::string::npos) << r.output;
}

/* A voice that will not open stops the build once, before any recording
** is read. */
TEST_F(VoiceBuild, AVoiceThatWillNotOpenStopsTheBuildOnce) {
  ScratchDir dir;
  WriteRecordings(dir);
  CommandResult r = run_command(builder() + " --plugin '" CARADEL_PLUGIN_PATH "' --voice '" + dir.path("none") +
                                "' --jobs 3 --out '" + dir.path("voice") + "' '" + dir.path("rec") + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  const std::size_t first = r.output.find("caradel-voicebuild: ");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("caradel-voicebuild: ", first + 1), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--voice DIR"), std::string::npos) << r.output;
  EXPECT_TRUE(read_file(DbPath(dir.path("voice"))).empty());
}

/* An output that is no regular file stops the build before any recording
** is read (none is written here), and stays as it was. */
TEST_F(VoiceBuild, AnOutputThatIsNoRegularFileStopsTheBuildFirst) {
  ScratchDir dir;
  const std::string db = DbPath(dir.path("voice"));
  dir.make_dirs(std::string("voice/") + kVoiceName + "/" + std::to_string(kVoiceChecksumValue));
  ASSERT_EQ(mkfifo(db.c_str(), 0600), 0);
  CommandResult r = Build(dir, "voice", 1);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("caradel-voicebuild: the output " + db + " is a FIFO, not a regular file"),
            std::string::npos)
      << r.output;
  struct stat st{};
  ASSERT_EQ(lstat(db.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

/* Broken inputs stop the build with an error naming the file, and no
** database is written. */
struct BrokenCase {
  const char *name;
  const char *file;     /* below rec/, replaced by contents */
  const char *contents;
  const char *want;     /* in the output, after the file's path */
};

const BrokenCase kBroken[] = {
    {"wav_not_audio", "default/0002.wav", "RIFF1234WAVEnothing", ": cannot read the audio"},
    {"wav_empty", "default/0003.wav", "", ": cannot read the audio"},
    {"labels_not_json", "default/0001.json", "{ \"format\": ", ""},
    {"index_not_json", "index.json", "[", ""},
};

void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }

class VoiceBuildBroken : public VoiceBuild, public testing::WithParamInterface<BrokenCase> {};

TEST_P(VoiceBuildBroken, StopsNamingTheFile) {
  const BrokenCase &c = GetParam();
  ScratchDir dir;
  WriteRecordings(dir);
  std::ofstream(dir.path("rec/") + c.file, std::ios::binary | std::ios::trunc) << c.contents;
  CommandResult r = Build(dir, "voice", 2);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(dir.path("rec/") + c.file + c.want), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Segmentation"), std::string::npos) << r.output;
  EXPECT_TRUE(read_file(DbPath(dir.path("voice"))).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceBuildBroken, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenCase> &p) { return std::string(p.param.name); });

/* The cutting itself: labels past the audio's end are refused; a phone too
** short to halve gives no unit for its pairs, the rest are cut. */
TEST_F(VoiceBuild, CuttingRefusesLabelsPastTheAudioAndDropsPhonesTooShort) {
  Recording r = Record("Bore da.", "x.wav");
  recordings_.push_back(r);
  const std::size_t pairs = r.labels.segments.size() - 1;
  CutUnits cut;
  std::string error;
  ASSERT_TRUE(cut_recording(r.labels, r.audio.data(), r.audio.size(), kRate, r.utt, &cut, &error)) << error;
  EXPECT_EQ(cut.units.size(), pairs);
  EXPECT_EQ(cut.dropped, 0u);

  /* 50 ms short: the last pause ends past the audio. */
  const std::size_t shorter = r.audio.size() - kRate / 20;
  EXPECT_FALSE(cut_recording(r.labels, r.audio.data(), shorter, kRate, r.utt, &cut, &error));
  EXPECT_NE(error.find("ends at"), std::string::npos) << error;
  EXPECT_NE(error.find("after the end of the audio"), std::string::npos) << error;

  /* Segment 1 (b) squeezed to 20 microseconds: no sample lies in either half. */
  LabelledRecording squeezed = r.labels;
  squeezed.segments[1].end = squeezed.segments[1].start + 0.00002;
  squeezed.segments[2].start = squeezed.segments[1].end;
  ASSERT_TRUE(cut_recording(squeezed, r.audio.data(), r.audio.size(), kRate, r.utt, &cut, &error)) << error;
  EXPECT_EQ(cut.dropped, 2u);
  EXPECT_EQ(cut.units.size(), pairs - 2);
  for (std::size_t k = 0; k < cut.units.size(); ++k) EXPECT_NE(cut.positions[k], 0u);
  for (std::size_t k = 0; k < cut.units.size(); ++k) EXPECT_NE(cut.positions[k], 1u);

  EXPECT_EQ(cut_mismatch(r.utt, r.labels.segments), "");
  std::vector<LabelSegment> fewer(r.labels.segments.begin(), r.labels.segments.end() - 1);
  EXPECT_EQ(cut_mismatch(r.utt, fewer),
            std::to_string(pairs + 1) + " segments in the voice, " + std::to_string(pairs) + " in the labels");
}

/* A recording's audio: read as it is at the database's rate, resampled
** from another, refused naming the file when it is not one mono recording. */
struct AudioCase {
  const char *name;
  int rate, channels;
  std::size_t frames;
  bool ok;
  std::size_t want_samples; /* at 22050 Hz, when ok */
  const char *want_error;
};

const AudioCase kAudio[] = {
    {"same_rate", 22050, 1, 4410, true, 4410, ""},
    {"twice_the_rate", 44100, 1, 8820, true, 4410, ""},
    {"stereo", 22050, 2, 4410, false, 0, ": 2 channels; recordings must be mono"},
    {"no_samples", 22050, 1, 0, false, 0, ": no samples"},
};

void PrintTo(const AudioCase &c, std::ostream *os) { *os << c.name; }

class AudioIn : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioIn, ReadsMonoAtTheDatabaseRate) {
  const AudioCase &c = GetParam();
  ScratchDir dir;
  const std::string path = dir.path("a.wav");
  SF_INFO info{};
  info.samplerate = c.rate;
  info.channels = c.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24; /* not the 16 bits the database holds */
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<double> frames(c.frames * c.channels);
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = 0.5 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i / c.channels) / c.rate);
  EXPECT_EQ(sf_writef_double(f, frames.data(), static_cast<sf_count_t>(c.frames)),
            static_cast<sf_count_t>(c.frames));
  sf_close(f);

  std::vector<std::int16_t> samples;
  int file_rate = 0;
  std::string error;
  ASSERT_EQ(audio_in_read(path, kRate, &samples, &file_rate, &error), c.ok) << error;
  if (!c.ok) {
    EXPECT_EQ(error, path + c.want_error);
    return;
  }
  EXPECT_EQ(file_rate, c.rate);
  ASSERT_NEAR(static_cast<double>(samples.size()), static_cast<double>(c.want_samples), 2.0);
  /* The 441 Hz tone: 50 samples a period at 22050 Hz, half scale. */
  double peak = 0, err = 0;
  for (std::size_t i = 1000; i < 3000; ++i) {
    const double want = 0.5 * 32767 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / kRate);
    peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
    err = std::max(err, std::fabs(samples[i] - want));
  }
  EXPECT_NEAR(peak, 16384, 200);
  EXPECT_LT(err, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioIn, testing::ValuesIn(kAudio),
                         [](const testing::TestParamInfo<AudioCase> &p) { return std::string(p.param.name); });

#ifdef CARADEL_SHIPPED_VOICE_DIR
/* The voice the build made from the stand-in's recordings: the checker
** accepts it, the report's figures are its own, and caradel speaks with it
** from beside itself, every diphone of the sentence found. */
TEST(ShippedVoice, IsValidAndSpeaksWithoutGaps) {
  const std::string db = CARADEL_SHIPPED_VOICE_DIR "/" + std::string(kVoiceName) + "/" +
                         std::to_string(kVoiceChecksumValue) + "/" + kVoiceName + "22v";
  CommandResult info = run_command(tool() + " info '" + db + "'");
  ASSERT_EQ(info.status, 0) << info.output.substr(info.output.size() > 2000 ? info.output.size() - 2000 : 0);
  EXPECT_NE(info.output.find("codec        8\n"), std::string::npos);

  const std::string report = read_file(CARADEL_SHIPPED_VOICE_REPORT);
  auto figure = [&report](const std::string &key) {
    const std::size_t at = report.find("\"" + key + "\": ");
    return at == std::string::npos ? 0 : std::strtoul(report.c_str() + at + key.size() + 4, nullptr, 10);
  };
  const std::size_t units = figure("units"), diphones = figure("diphones");
  EXPECT_NE(info.output.find(std::to_string(diphones) + " diphones, " + std::to_string(units) + " units"),
            std::string::npos)
      << report;
  EXPECT_GT(diphones, 1000u) << report;

  ScratchDir dir;
  CommandResult say = run_command("env -u CARADEL_VOICE_DIR '" CARADEL_CLI_PATH "' say -o '" + dir.path("x.wav") +
                                  "' 'Bore da, sut mae?'");
  ASSERT_EQ(say.status, 0) << say.output;
  EXPECT_EQ(say.output.find("warning"), std::string::npos) << say.output;
  std::vector<std::int16_t> samples;
  std::int32_t rate = 0;
  std::string error;
  ASSERT_TRUE(wav_read(dir.path("x.wav"), &samples, &rate, &error)) << error;
  EXPECT_EQ(rate, kRate);
  EXPECT_GT(samples.size(), static_cast<std::size_t>(kRate / 2));
  double energy = 0;
  for (std::int16_t v : samples) energy += static_cast<double>(v) * v;
  EXPECT_GT(std::sqrt(energy / static_cast<double>(samples.size())), 500.0);
}
#endif

}  // namespace
}  // namespace voxdb_test
