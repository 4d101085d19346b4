/*
** Audio out: engine_say's audio to WAV, FLAC and Ogg Vorbis files through
** libsndfile, to a WAV streamed down a descriptor, and its timings to JSON
** or Audacity label files.
*/
#include "engine/audio_out.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

/* The file name's extension with its dot, lower case; "" when it has none. */
std::string extension_of(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return lower(name.substr(dot));
}

void put_u16(std::string *out, unsigned v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_u32(std::string *out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

/* Seconds with at most six decimals, trailing zeros cut, in any locale. A
** time that is not a number is written as 0 so that the file stays
** readable. */
std::string seconds_text(double s, bool trim) {
  if (!std::isfinite(s)) s = 0;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 6);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (trim && out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0" || out == "-0.000000") out.erase(0, 1);
  return out;
}

std::string json_string(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string system_error(int err) { return std::strerror(err); }

/* Why libsndfile failed: the system's reason when a call it made set errno
** (its own messages for those are vague), else its own message. */
std::string sndfile_error(SNDFILE *file, int err) {
  if (err != 0) return system_error(err);
  return sf_strerror(file);
}

/* ---- audio files through libsndfile ---- */

/* A sound file held in a string, for libsndfile's virtual I/O: it writes
** and seeks back to complete the header, as in a file. */
struct MemoryFile {
  std::string *bytes;
  sf_count_t at = 0;
};

sf_count_t memory_length(void *user) { return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->bytes->size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void *user) {
  auto *m = static_cast<MemoryFile *>(user);
  const sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? memory_length(user) : 0;
  if (offset < -base) return -1;
  m->at = base + offset;
  return m->at;
}

sf_count_t memory_read(void *ptr, sf_count_t count, void *user) {
  auto *m = static_cast<MemoryFile *>(user);
  const sf_count_t size = memory_length(user);
  if (count <= 0 || m->at >= size) return 0;
  const sf_count_t n = std::min(count, size - m->at);
  std::memcpy(ptr, m->bytes->data() + m->at, static_cast<std::size_t>(n));
  m->at += n;
  return n;
}

sf_count_t memory_write(const void *ptr, sf_count_t count, void *user) {
  auto *m = static_cast<MemoryFile *>(user);
  if (count <= 0) return 0;
  const auto at = static_cast<std::size_t>(m->at), n = static_cast<std::size_t>(count);
  /* No exception may cross the library's C frames: a string that cannot
  ** grow is a short write, which the library reports. */
  try {
    if (m->bytes->size() < at + n) m->bytes->resize(at + n);
  } catch (const std::exception &) {
    return 0;
  }
  std::memcpy(m->bytes->data() + at, ptr, n);
  m->at += count;
  return count;
}

sf_count_t memory_tell(void *user) { return static_cast<MemoryFile *>(user)->at; }

int sndfile_format(EngineAudioFormat format) {
  switch (format) {
    case EngineAudioFormat::kWav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case EngineAudioFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case EngineAudioFormat::kOggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  return 0;
}

class AudioFile : public EngineOutput {
 public:
  AudioFile(std::string path, EngineAudioFormat format, int fd, SNDFILE *file)
      : path_(std::move(path)), format_(format), fd_(fd), file_(file) {}
  /* An audio file in memory: the virtual file stays until the library,
  ** closing, has written the last of it. */
  AudioFile(std::string name, EngineAudioFormat format, std::unique_ptr<MemoryFile> memory, SNDFILE *file)
      : path_(std::move(name)), format_(format), fd_(-1), file_(file), memory_(std::move(memory)) {}
  ~AudioFile() override { close_all(); }

  bool audio(const std::int16_t *samples, std::size_t count) override {
    if (file_ == nullptr || !error_.empty()) return false;
    errno = 0;
    const sf_count_t written = sf_write_short(file_, samples, static_cast<sf_count_t>(count));
    if (written != static_cast<sf_count_t>(count)) {
      error_ = "cannot write " + path_ + ": " + sndfile_error(file_, errno);
      return false;
    }
    samples_ += count;
    return true;
  }

  bool finish(std::string *error) override {
    if (!close_all() && error_.empty()) error_ = "cannot write " + path_ + ": " + close_error_;
    if (error_.empty()) return true;
    *error = error_;
    return false;
  }

 private:
  /* Closes the file, which writes its last frames and lengths. Returns
  ** false with close_error_ set when that failed. */
  bool close_all() {
    bool ok = true;
    if (file_ != nullptr) {
      /* FLAC starts its stream at the first samples: without any, have it
      ** written now, or the file stays empty and unreadable. */
      if (format_ == EngineAudioFormat::kFlac && samples_ == 0)
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
      errno = 0;
      if (int code = sf_close(file_); code != 0) {
        ok = false;
        /* sf_error_number prints to stdout when it knows no such code. */
        close_error_ = errno != 0 ? system_error(errno)
                       : code > 0 ? sf_error_number(code)
                                  : "the library could not complete it";
      }
      file_ = nullptr;
    }
    if (fd_ >= 0) {
      if (::close(fd_) != 0 && ok) {
        ok = false;
        close_error_ = system_error(errno);
      }
      fd_ = -1;
    }
    return ok;
  }

  std::string path_;
  EngineAudioFormat format_;
  int fd_;
  SNDFILE *file_;
  std::uint64_t samples_ = 0; /* written so far */
  std::string error_, close_error_;
  std::unique_ptr<MemoryFile> memory_; /* null for a file */
};

/* ---- WAV streamed down a descriptor ---- */

class WavStream : public EngineOutput {
 public:
  WavStream(int fd, std::string_view name) : fd_(fd), name_(name) {}

  /* Writes all the bytes, waiting on a descriptor that is not blocking.
  ** Returns false when the reader has gone (gone_) or with error_ set. */
  bool write_all(const char *p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          pollfd wait = {fd_, POLLOUT, 0};
          if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (errno == EPIPE) {
          gone_ = true;
        } else {
          error_ = "cannot write " + name_ + ": " + system_error(errno);
        }
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  bool audio(const std::int16_t *samples, std::size_t count) override {
    if (gone_ || !error_.empty()) return false;
    bytes_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      bytes_[2 * i] = static_cast<char>(v & 0xFF);
      bytes_[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return write_all(bytes_.data(), bytes_.size());
  }

  bool finish(std::string *error) override {
    if (error_.empty()) return true;
    *error = error_;
    return false;
  }

  const std::string &error() const { return error_; }

 private:
  int fd_;
  std::string name_;
  bool gone_ = false;
  std::string error_;
  std::string bytes_; /* the chunk as bytes, kept to spare an allocation a chunk */
};

/* ---- timings files ---- */

/* A timings document written to a file, or with no file into *text. */
class TimingsFile : public EngineOutput {
 public:
  TimingsFile(std::string path, std::FILE *file, bool labels, int sample_rate, std::string *text = nullptr)
      : path_(std::move(path)), file_(file), labels_(labels), sample_rate_(sample_rate), text_(text) {}
  ~TimingsFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool audio(const std::int16_t *, std::size_t count) override {
    samples_ += count;
    return true;
  }
  void timing(const EngineTiming &t) override { timings_.push_back(t); }

  bool finish(std::string *error) override {
    if (text_ != nullptr) {
      *text_ = audio_timings_json(timings_, sample_rate_, samples_);
      text_ = nullptr;
      return true;
    }
    if (file_ == nullptr) return true;
    const std::string text =
        labels_ ? audio_timings_labels(timings_) : audio_timings_json(timings_, sample_rate_, samples_);
    bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    int err = errno;
    if (std::fclose(file_) != 0 && ok) {
      ok = false;
      err = errno;
    }
    file_ = nullptr;
    if (ok) return true;
    *error = "cannot write " + path_ + ": " + system_error(err);
    return false;
  }

 private:
  std::string path_;
  std::FILE *file_;
  bool labels_;
  int sample_rate_;
  std::string *text_; /* the document's place when there is no file */
  std::uint64_t samples_ = 0;
  std::vector<EngineTiming> timings_;
};

}  // namespace

std::string audio_wav_header(int sample_rate, std::uint32_t data_bytes) {
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  const std::uint32_t riff_size = data_bytes == kWavUnknownSize ? kWavUnknownSize : data_bytes + 36;
  std::string h;
  h.reserve(kWavHeaderBytes);
  h += "RIFF";
  put_u32(&h, riff_size);
  h += "WAVEfmt ";
  put_u32(&h, 16); /* the fmt chunk's size */
  put_u16(&h, 1);  /* PCM */
  put_u16(&h, 1);  /* channels */
  put_u32(&h, rate);
  put_u32(&h, rate * 2); /* bytes a second */
  put_u16(&h, 2);        /* bytes a frame */
  put_u16(&h, 16);       /* bits a sample */
  h += "data";
  put_u32(&h, data_bytes);
  return h;
}

std::string audio_timings_json(const std::vector<EngineTiming> &timings, int sample_rate, std::uint64_t samples) {
  std::string out = "{\n  \"sample_rate\": " + std::to_string(sample_rate) + ",\n  \"samples\": " +
                    std::to_string(samples) + ",\n  \"duration\": " +
                    seconds_text(sample_rate > 0 ? static_cast<double>(samples) / sample_rate : 0, true);
  for (EngineTiming::Kind kind : {EngineTiming::kWord, EngineTiming::kPhone}) {
    const char *list = kind == EngineTiming::kWord ? "words" : "phones";
    const char *key = kind == EngineTiming::kWord ? "word" : "phone";
    out += ",\n  \"" + std::string(list) + "\": [";
    bool first = true;
    for (const EngineTiming &t : timings) {
      if (t.kind != kind) continue;
      out += first ? "\n" : ",\n";
      first = false;
      out += "    {\"" + std::string(key) + "\": " + json_string(t.name) + ", \"start\": " +
             seconds_text(t.start, true) + ", \"end\": " + seconds_text(t.end, true) + "}";
    }
    out += first ? "]" : "\n  ]";
  }
  return out + "\n}\n";
}

std::string audio_timings_labels(const std::vector<EngineTiming> &timings) {
  std::string out;
  for (const EngineTiming &t : timings) {
    std::string name = t.name;
    /* A tab or line break would split the label's line. */
    for (char &c : name)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    out += seconds_text(t.start, false) + "\t" + seconds_text(t.end, false) + "\t" + name + "\n";
  }
  return out;
}

bool engine_audio_format(std::string_view path, EngineAudioFormat *format, std::string *error) {
  const std::string ext = extension_of(path);
  if (ext == ".wav") {
    *format = EngineAudioFormat::kWav;
  } else if (ext == ".flac") {
    *format = EngineAudioFormat::kFlac;
  } else if (ext == ".ogg" || ext == ".oga") {
    *format = EngineAudioFormat::kOggVorbis;
  } else {
    *error = std::string(path) + ": " +
             (ext.empty() ? std::string("no audio file extension") : "unknown audio file extension " + ext) +
             " (.wav, .flac, .ogg or .oga)";
    return false;
  }
  return true;
}

std::unique_ptr<EngineOutput> engine_audio_file(const std::string &path, int sample_rate, std::string *error) {
  EngineAudioFormat format{};
  if (!engine_audio_format(path, &format, error)) return nullptr;
  if (sample_rate <= 0) {
    *error = path + ": the sample rate must be positive, not " + std::to_string(sample_rate);
    return nullptr;
  }
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = sndfile_format(format);
  /* Our own open, so that a failure says why in the system's words; a file
  ** that was not there is removed again when the library refuses it. */
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + system_error(errno);
    return nullptr;
  }
  errno = 0;
  SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    if (sf_error(nullptr) == SF_ERR_SYSTEM)
      *error = "cannot write " + path + ": " + sndfile_error(nullptr, errno);
    else
      *error = "cannot write " + path + " at " + std::to_string(sample_rate) + " Hz: " + sf_strerror(nullptr);
    ::close(fd);
    if (created) ::unlink(path.c_str());
    return nullptr;
  }
  return std::make_unique<AudioFile>(path, format, fd, file);
}

std::unique_ptr<EngineOutput> engine_audio_memory(EngineAudioFormat format, int sample_rate, std::string *bytes,
                                                  std::string *error) {
  const std::string name = "the audio in memory";
  if (sample_rate <= 0) {
    *error = name + ": the sample rate must be positive, not " + std::to_string(sample_rate);
    return nullptr;
  }
  bytes->clear();
  auto memory = std::make_unique<MemoryFile>(MemoryFile{bytes});
  SF_VIRTUAL_IO io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = sndfile_format(format);
  SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, memory.get());
  if (file == nullptr) {
    *error = name + " at " + std::to_string(sample_rate) + " Hz: " + sf_strerror(nullptr);
    return nullptr;
  }
  return std::make_unique<AudioFile>(name, format, std::move(memory), file);
}

std::string engine_wav_stream_header(int sample_rate) { return audio_wav_header(sample_rate, kWavUnknownSize); }

std::unique_ptr<EngineOutput> engine_wav_stream(int fd, std::string_view name, int sample_rate,
                                                std::string *error) {
  if (sample_rate <= 0) {
    *error = std::string(name) + ": the sample rate must be positive, not " + std::to_string(sample_rate);
    return nullptr;
  }
  auto stream = std::make_unique<WavStream>(fd, name);
  const std::string header = engine_wav_stream_header(sample_rate);
  if (!stream->write_all(header.data(), header.size()) && !stream->error().empty()) {
    *error = stream->error();
    return nullptr;
  }
  return stream;
}

std::unique_ptr<EngineOutput> engine_timings_file(const std::string &path, int sample_rate, std::string *error) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path + ": " + system_error(errno);
    return nullptr;
  }
  return std::make_unique<TimingsFile>(path, file, extension_of(path) == ".txt", sample_rate);
}

std::unique_ptr<EngineOutput> engine_timings_memory(int sample_rate, std::string *text) {
  return std::make_unique<TimingsFile>("", nullptr, false, sample_rate, text);
}

EngineTee::EngineTee(EngineSink *audio, EngineSink *timings, WarningFn on_warning, ProgressFn on_progress)
    : audio_(audio), timings_(timings), on_warning_(std::move(on_warning)), on_progress_(std::move(on_progress)) {}

bool EngineTee::audio(const std::int16_t *samples, std::size_t count) {
  /* The timings count only the audio that was taken, so that their length
  ** is the output's. */
  if (audio_ != nullptr && !audio_->audio(samples, count)) return false;
  if (timings_ != nullptr) timings_->audio(samples, count);
  return true;
}

void EngineTee::timing(const EngineTiming &timing) {
  if (timings_ != nullptr) timings_->timing(timing);
}

void EngineTee::warning(const std::string &message) {
  if (on_warning_) on_warning_(message);
}

void EngineTee::progress(std::size_t done, std::size_t total) {
  if (on_progress_) on_progress_(done, total);
}
