/*
** Audio out: WAV, FLAC and Ogg Vorbis files and the streamed WAV read back
** with libsndfile, timings files in JSON and as Audacity labels, the tee,
** and the errors of names that cannot be written.
*/
#include "engine/audio_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/heap_replaced.h"
#include "tests/support/scratch_dir.h"

namespace {

using Samples = std::vector<std::int16_t>;

/* A known signal: three tones under a slow swell, with both extremes of
** the range at the start and, when noisy, a deterministic hiss (which a
** lossless format must keep and a lossy one need not). */
Samples test_signal(int rate, std::size_t count, bool noisy) {
  Samples s(count);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.5 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 660 * t) +
               0.1 * std::sin(2 * M_PI * 1500 * t);
    v *= 0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t);
    if (noisy) {
      seed = seed * 1664525u + 1013904223u;
      v += ((seed >> 16) / 65536.0 - 0.5) * 0.05;
    }
    s[i] = static_cast<std::int16_t>(std::lround(v * 20000));
  }
  if (noisy && count >= 2) {
    s[0] = -32768;
    s[1] = 32767;
  }
  return s;
}

/* Hands the samples to the sink in uneven chunks, an empty one among them. */
bool feed(EngineSink *sink, const Samples &s) {
  static const std::size_t sizes[] = {1, 0, 257, 4096, 13, 1000};
  std::size_t at = 0;
  for (std::size_t k = 0; at < s.size(); ++k) {
    const std::size_t n = std::min(sizes[k % std::size(sizes)], s.size() - at);
    if (!sink->audio(s.data() + at, n)) return false;
    at += n;
  }
  return true;
}

struct ReadBack {
  bool ok = false;
  int rate = 0, channels = 0, format = 0;
  Samples samples;
  std::string error;
};

ReadBack read_back(SNDFILE *file, const SF_INFO &info) {
  ReadBack r;
  if (file == nullptr) {
    r.error = sf_strerror(nullptr);
    return r;
  }
  r.ok = true;
  r.rate = info.samplerate;
  r.channels = info.channels;
  r.format = info.format;
  std::int16_t buf[4096];
  for (sf_count_t n; (n = sf_read_short(file, buf, std::size(buf))) > 0;)
    r.samples.insert(r.samples.end(), buf, buf + n);
  sf_close(file);
  return r;
}

ReadBack read_audio(const std::string &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  ReadBack r = read_back(file, info);
  if (!r.ok) r.error = path + ": " + r.error;
  return r;
}

ReadBack read_audio_fd(int fd) {
  SF_INFO info{};
  return read_back(sf_open_fd(fd, SFM_READ, &info, SF_TRUE), info);
}

/* Signal to noise of got against want, in dB. */
double snr_db(const Samples &want, const Samples &got) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    signal += double(want[i]) * want[i];
    noise += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

/* The sink's work: open, feed, finish, each asserted. */
void write_file(const std::string &path, int rate, const Samples &s) {
  std::string error;
  std::unique_ptr<EngineOutput> out = engine_audio_file(path, rate, &error);
  ASSERT_NE(out, nullptr) << error;
  ASSERT_TRUE(feed(out.get(), s)) << path;
  ASSERT_TRUE(out->finish(&error)) << error;
}

/* Each format by its extension, read back: lossless ones sample for
** sample, Ogg Vorbis of the same length within the codec's noise. */
TEST(AudioOut, FilesReadBackByExtension) {
  ScratchDir dir;
  struct Case {
    const char *name, *file;
    int rate;
    int major; /* libsndfile's container */
    bool exact;
  } const cases[] = {
      {"ao-100 wav", "a.wav", 16000, SF_FORMAT_WAV, true},
      {"ao-110 wav upper case", "b.WAV", 44100, SF_FORMAT_WAV, true},
      {"ao-120 flac", "c.flac", 22050, SF_FORMAT_FLAC, true},
      {"ao-130 ogg", "d.ogg", 16000, SF_FORMAT_OGG, false},
      {"ao-140 oga", "e.x.oga", 22050, SF_FORMAT_OGG, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Samples s = test_signal(c.rate, c.rate * 3 / 2, c.exact);
    write_file(dir.path(c.file), c.rate, s);
    const ReadBack r = read_audio(dir.path(c.file));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rate, c.rate);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.format & SF_FORMAT_TYPEMASK, c.major);
    ASSERT_EQ(r.samples.size(), s.size());
    if (c.exact) {
      EXPECT_EQ(r.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
      EXPECT_TRUE(r.samples == s);
    } else {
      EXPECT_EQ(r.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
      EXPECT_GT(snr_db(s, r.samples), 15.0);
      EXPECT_FALSE(r.samples == s); /* it did go through the codec */
    }
  }
}

/* No speech at all still makes a valid, empty file. */
TEST(AudioOut, EmptyOutputIsAValidFile) {
  ScratchDir dir;
  for (const char *file : {"empty.wav", "empty.flac", "empty.ogg"}) {
    SCOPED_TRACE(file);
    write_file(dir.path(file), 16000, {});
    const ReadBack r = read_audio(dir.path(file));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rate, 16000);
    EXPECT_TRUE(r.samples.empty());
  }
}

/* The stream header, byte for byte: both lengths 0xFFFFFFFF. */
TEST(AudioOut, StreamHeaderLeavesTheLengthsOpen) {
  const std::string want("RIFF\xff\xff\xff\xff"
                         "WAVEfmt \x10\0\0\0\x01\0\x01\0"
                         "\x22\x56\0\0" /* 22050 */
                         "\x44\xac\0\0" /* 44100 bytes a second */
                         "\x02\0\x10\0"
                         "data\xff\xff\xff\xff",
                         44);
  EXPECT_EQ(engine_wav_stream_header(22050), want);
  /* A header with its length known reads as a plain WAV's. */
  const std::string known = audio_wav_header(22050, 1000);
  EXPECT_EQ(known.substr(4, 4), std::string("\x0c\x04\0\0", 4)); /* 1036 */
  EXPECT_EQ(known.substr(40, 4), std::string("\xe8\x03\0\0", 4));
}

/* The streamed WAV is what the WAV file holds, and libsndfile reads it
** both from a file (to its end) and down a pipe. */
TEST(AudioOut, StreamedWavReadsBackAsTheFile) {
  ScratchDir dir;
  const int rate = 16000;
  const Samples s = test_signal(rate, 12000, true); /* 24 KB: fits a pipe's buffer */
  write_file(dir.path("file.wav"), rate, s);
  const ReadBack file = read_audio(dir.path("file.wav"));
  ASSERT_TRUE(file.ok) << file.error;

  std::string error;
  {
    const int fd = ::open(dir.path("stream.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::unique_ptr<EngineOutput> out = engine_wav_stream(fd, "stream.wav", rate, &error);
    ASSERT_NE(out, nullptr) << error;
    ASSERT_TRUE(feed(out.get(), s));
    EXPECT_TRUE(out->finish(&error)) << error;
    ::close(fd);
  }
  const std::string bytes = read_file(dir.path("stream.wav"));
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 2 * s.size());
  EXPECT_EQ(bytes.substr(0, kWavHeaderBytes), engine_wav_stream_header(rate));
  const ReadBack streamed = read_audio(dir.path("stream.wav"));
  ASSERT_TRUE(streamed.ok) << streamed.error;
  EXPECT_EQ(streamed.rate, rate);
  EXPECT_TRUE(streamed.samples == file.samples);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::unique_ptr<EngineOutput> out = engine_wav_stream(pipe_fds[1], "the pipe", rate, &error);
  ASSERT_NE(out, nullptr) << error;
  ASSERT_TRUE(feed(out.get(), s));
  EXPECT_TRUE(out->finish(&error)) << error;
  ::close(pipe_fds[1]);
  const ReadBack piped = read_audio_fd(pipe_fds[0]);
  ASSERT_TRUE(piped.ok) << piped.error;
  EXPECT_EQ(piped.rate, rate);
  EXPECT_TRUE(piped.samples == file.samples);
}

/* A reader that has gone stops the speech and is no failure; a stream that
** cannot be written is one, named. */
TEST(AudioOut, StreamStopsWhenTheReaderGoes) {
  void (*old)(int) = std::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::string error;
  std::unique_ptr<EngineOutput> out = engine_wav_stream(pipe_fds[1], "the pipe", 16000, &error);
  ASSERT_NE(out, nullptr) << error;
  const Samples s = test_signal(16000, 100, false);
  EXPECT_TRUE(out->audio(s.data(), s.size()));
  ::close(pipe_fds[0]);
  EXPECT_FALSE(out->audio(s.data(), s.size()));
  EXPECT_FALSE(out->audio(s.data(), s.size())); /* and stays stopped */
  EXPECT_TRUE(out->finish(&error)) << error;
  ::close(pipe_fds[1]);
  std::signal(SIGPIPE, old);

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(engine_wav_stream(full, "standard output", 16000, &error), nullptr);
  EXPECT_NE(error.find("cannot write standard output: "), std::string::npos) << error;
  ::close(full);
}

/* A file that fills up is reported, naming the file, not lost. */
TEST(AudioOut, FileWriteErrorsAreReported) {
  ScratchDir dir;
  const Samples s = test_signal(16000, 32000, true);
  for (const char *file : {"full.wav", "full.flac", "full.ogg"}) {
    SCOPED_TRACE(file);
#if defined(CARADEL_HEAP_REPLACED)
    /* libsndfile 1.2.0 leaves its Vorbis encoder's state behind when a
    ** write fails; the leak checker would report that library's leak. */
    if (std::string(file) == "full.ogg") continue;
#endif
    const std::string path = dir.path(file);
    ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    std::string error;
    std::unique_ptr<EngineOutput> out = engine_audio_file(path, 16000, &error);
    /* Where it shows depends on how much the library buffers; it shows. */
    if (out != nullptr) {
      feed(out.get(), s);
      EXPECT_FALSE(out->finish(&error));
    }
    EXPECT_NE(error.find("cannot write " + path + ": No space left on device"), std::string::npos) << error;
  }
}

TEST(AudioOut, NamesThatCannotBeWritten) {
  ScratchDir dir;
  struct Case {
    const char *name;
    std::string path;
    int rate;
    bool timings; /* engine_timings_file, else engine_audio_file */
    std::string says;
  } const cases[] = {
      {"ao-200 unknown extension", dir.path("x.mp3"), 16000, false, "unknown audio file extension .mp3"},
      {"ao-210 no extension", dir.path("speech"), 16000, false, "no audio file extension"},
      {"ao-220 dot in the directory", dir.path("d.wav/speech"), 16000, false, "no audio file extension"},
      {"ao-230 no directory", dir.path("none/x.wav"), 16000, false,
       "cannot create " + dir.path("none/x.wav") + ": No such file or directory"},
      {"ao-240 a directory", dir.path("sub.wav"), 16000, false, "cannot create " + dir.path("sub.wav")},
      {"ao-250 no rate", dir.path("x.wav"), 0, false, "sample rate must be positive"},
      {"ao-260 timings, no directory", dir.path("none/t.json"), 16000, true,
       "cannot create " + dir.path("none/t.json") + ": No such file or directory"},
  };
  dir.make_dirs("sub.wav");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::unique_ptr<EngineOutput> out =
        c.timings ? engine_timings_file(c.path, c.rate, &error) : engine_audio_file(c.path, c.rate, &error);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  EngineAudioFormat format{};
  std::string error;
  EXPECT_TRUE(engine_audio_format("a/b.Flac", &format, &error));
  EXPECT_EQ(format, EngineAudioFormat::kFlac);
  EXPECT_TRUE(engine_audio_format("b.OGA", &format, &error));
  EXPECT_EQ(format, EngineAudioFormat::kOggVorbis);
  EXPECT_FALSE(engine_audio_format("b.wav.gz", &format, &error));
  EXPECT_NE(error.find(".gz"), std::string::npos) << error;
  /* Nothing was left behind by the failures. */
  EXPECT_NE(::access(dir.path("x.wav").c_str(), F_OK), 0);
}

/* Timings with names a file format must take care of. */
std::vector<EngineTiming> test_timings() {
  return {
      {EngineTiming::kPhone, "pau", 0.0, 0.05},
      {EngineTiming::kWord, "bore", 0.05, 0.41},
      {EngineTiming::kPhone, "b", 0.05, 0.12},
      {EngineTiming::kPhone, "oo", 0.12, 0.3},
      {EngineTiming::kPhone, "r", 0.3, 0.36},
      {EngineTiming::kPhone, "e", 0.36, 0.41},
      {EngineTiming::kWord, "d\xc5\xb5r \"a\"\\\ttab", 0.41, 1.0 / 3},
      {EngineTiming::kPhone, "pau", 1.0 / 3, 1.5},
  };
}

/* A sink that keeps what it takes, refusing audio past a limit. */
struct Keeper : EngineSink {
  std::size_t limit = SIZE_MAX;
  Samples samples;
  bool audio(const std::int16_t *s, std::size_t n) override {
    if (samples.size() + n > limit) return false;
    samples.insert(samples.end(), s, s + n);
    return true;
  }
};

/* Through the tee into a JSON timings file: it parses, words and phones
** apart in the order given, with the audio's length. */
TEST(AudioOut, TimingsJson) {
  ScratchDir dir;
  std::string error;
  std::unique_ptr<EngineOutput> timings = engine_timings_file(dir.path("t.json"), 16000, &error);
  ASSERT_NE(timings, nullptr) << error;
  Keeper audio;
  EngineTee tee(&audio, timings.get());
  for (const EngineTiming &t : test_timings()) tee.timing(t);
  const Samples s = test_signal(16000, 24000, false);
  ASSERT_TRUE(feed(&tee, s));
  ASSERT_TRUE(timings->finish(&error)) << error;

  const nlohmann::json j = nlohmann::json::parse(read_file(dir.path("t.json")));
  EXPECT_EQ(j["sample_rate"], 16000);
  EXPECT_EQ(j["samples"], 24000);
  EXPECT_DOUBLE_EQ(j["duration"].get<double>(), 1.5);
  const std::vector<EngineTiming> want = test_timings();
  std::size_t w = 0, p = 0;
  ASSERT_EQ(j["words"].size(), 2u);
  ASSERT_EQ(j["phones"].size(), 6u);
  for (const EngineTiming &t : want) {
    const nlohmann::json &got = t.kind == EngineTiming::kWord ? j["words"][w++] : j["phones"][p++];
    const char *key = t.kind == EngineTiming::kWord ? "word" : "phone";
    EXPECT_EQ(got[key], t.name);
    EXPECT_NEAR(got["start"].get<double>(), t.start, 5e-7) << t.name;
    EXPECT_NEAR(got["end"].get<double>(), t.end, 5e-7) << t.name;
    EXPECT_EQ(got.size(), 3u);
  }
  /* Seconds with at most six decimals, no trailing zeros. */
  const std::string text = read_file(dir.path("t.json"));
  EXPECT_NE(text.find("\"end\": 0.333333}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"start\": 0.05,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"start\": 0,"), std::string::npos) << text;
}

/* Audacity labels: one line a timing, start, end and name by tabs. */
TEST(AudioOut, TimingsAudacityLabels) {
  ScratchDir dir;
  std::string error;
  std::unique_ptr<EngineOutput> timings = engine_timings_file(dir.path("labels.TXT"), 16000, &error);
  ASSERT_NE(timings, nullptr) << error;
  for (const EngineTiming &t : test_timings()) timings->timing(t);
  ASSERT_TRUE(timings->finish(&error)) << error;
  std::istringstream lines(read_file(dir.path("labels.TXT")));
  const std::vector<EngineTiming> want = test_timings();
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    ASSERT_LT(n, want.size()) << line;
    std::istringstream cols(line);
    std::string start, end, name;
    ASSERT_TRUE(std::getline(cols, start, '\t') && std::getline(cols, end, '\t') && std::getline(cols, name))
        << line;
    EXPECT_NEAR(std::stod(start), want[n].start, 5e-7) << line;
    EXPECT_NEAR(std::stod(end), want[n].end, 5e-7) << line;
    EXPECT_EQ(start.size() - start.find('.'), 7u) << line; /* six decimals */
    std::string want_name = want[n].name;
    for (char &c : want_name)
      if (c == '\t') c = ' ';
    EXPECT_EQ(name, want_name);
  }
  EXPECT_EQ(n, want.size());
  EXPECT_EQ(audio_timings_labels({{EngineTiming::kWord, "a", 1.25, 2}}), "1.250000\t2.000000\ta\n");
}

/* The tee: warnings and progress to their callbacks, the audio sink's stop
** passed back, and the timings count only the audio it took. */
TEST(AudioOut, TeeHandsEachCallOn) {
  Keeper audio;
  audio.limit = 150;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  ScratchDir dir;
  std::string error;
  std::unique_ptr<EngineOutput> timings = engine_timings_file(dir.path("t.json"), 100, &error);
  ASSERT_NE(timings, nullptr) << error;
  EngineTee tee(
      &audio, timings.get(), [&](const std::string &m) { warnings.push_back(m); },
      [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
  const Samples s(100, 7);
  EXPECT_TRUE(tee.audio(s.data(), 100));
  EXPECT_FALSE(tee.audio(s.data(), 100));
  tee.warning("no diphone a-b");
  tee.progress(1, 3);
  tee.progress(3, 3);
  EXPECT_EQ(audio.samples, s);
  EXPECT_EQ(warnings, std::vector<std::string>{"no diphone a-b"});
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {3, 3}}));
  ASSERT_TRUE(timings->finish(&error)) << error;
  EXPECT_EQ(nlohmann::json::parse(read_file(dir.path("t.json")))["samples"], 100);

  /* Without sinks or callbacks, nothing to hand on and nothing stops. */
  EngineTee empty(nullptr, nullptr);
  EXPECT_TRUE(empty.audio(s.data(), s.size()));
  empty.warning("dropped");
  empty.progress(1, 1);
}

/* Audio in memory is the file's: WAV and FLAC byte for byte, Ogg Vorbis
** (whose stream serial differs each time) as long and as Vorbis; no speech
** still makes a whole file; a rate the format cannot hold is refused. */
TEST(AudioOut, MemoryHoldsWhatTheFileHolds) {
  ScratchDir dir;
  struct Case {
    const char *file;
    EngineAudioFormat format;
    const char *magic;
    bool exact;
  } const cases[] = {
      {"m.wav", EngineAudioFormat::kWav, "RIFF", true},
      {"m.flac", EngineAudioFormat::kFlac, "fLaC", true},
      {"m.ogg", EngineAudioFormat::kOggVorbis, "OggS", false},
  };
  const int rate = 22050;
  for (const Case &c : cases) {
    for (std::size_t count : {std::size_t(0), std::size_t(rate * 3 / 2)}) {
      SCOPED_TRACE(std::string(c.file) + " " + std::to_string(count));
      const Samples s = test_signal(rate, count, c.exact);
      write_file(dir.path(c.file), rate, s);
      std::string bytes = "left over", error;
      std::unique_ptr<EngineOutput> out = engine_audio_memory(c.format, rate, &bytes, &error);
      ASSERT_NE(out, nullptr) << error;
      ASSERT_TRUE(feed(out.get(), s));
      ASSERT_TRUE(out->finish(&error)) << error;
      EXPECT_EQ(bytes.substr(0, 4), c.magic);
      if (c.exact) {
        EXPECT_TRUE(bytes == read_file(dir.path(c.file)));
      } else {
        const std::string copy = dir.path("copy.ogg");
        std::FILE *f = std::fopen(copy.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const ReadBack r = read_audio(copy);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
        EXPECT_EQ(r.samples.size(), s.size());
      }
    }
  }
  std::string bytes, error;
  EXPECT_EQ(engine_audio_memory(EngineAudioFormat::kWav, 0, &bytes, &error), nullptr);
  EXPECT_NE(error.find("the audio in memory"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(engine_audio_memory(EngineAudioFormat::kFlac, 1000000, &bytes, &error), nullptr);
  EXPECT_NE(error.find("1000000 Hz"), std::string::npos) << error;
}

}  // namespace
