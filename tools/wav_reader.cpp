/*
** Audio files of the database builder: WAV and raw readers that check every
** length they read, and the WAV writer.
*/
#include "tools/wav_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/* Largest audio file read, bytes: far above any unit, small enough to keep
** a stray argument from filling memory. */
constexpr long kMaxFile = 64L << 20;

// Appends the file to *bytes in blocks of up to 64 KiB and tests the size after each one, so the
// vector passes the limit by less than one block before the read stops. An empty file succeeds
// with no bytes; after a failure *bytes may hold a partial read.
bool slurp(const std::string &path, std::vector<std::uint8_t> *bytes, std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes->insert(bytes->end(), buf, buf + n);
    if (static_cast<long>(bytes->size()) > kMaxFile) {
      std::fclose(f);
      *error = path + ": larger than 64 MiB";
      return false;
    }
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and has
  // to be asked before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) *error = path + ": read error";
  return !failed;
}

// Putting values together byte by byte, low byte first, makes the result independent of the host's
// byte order and of the pointer's alignment.
std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t *p) {
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

void put32(std::uint8_t *p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

bool wav_read(const std::string &path, std::vector<std::int16_t> *samples, std::int32_t *rate,
              std::string *error) {
  std::vector<std::uint8_t> b;
  if (!slurp(path, &b, error)) return false;
  auto fail = [&](const std::string &why) {
    *error = path + ": " + why;
    return false;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  const std::uint8_t *fmt = nullptr, *data = nullptr;
  std::size_t data_size = 0;
  std::size_t pos = 12;
  // Fewer than 8 bytes left cannot hold a chunk header and are ignored.
  while (pos + 8 <= b.size()) {
    std::uint32_t size = u32(b.data() + pos + 4);
    // The loop condition keeps this subtraction from wrapping, and comparing with what is left
    // avoids an overflow in pos + size.
    if (size > b.size() - pos - 8) return fail("chunk runs past the end of the file");
    const std::uint8_t *body = b.data() + pos + 8;
    // Chunks may come in any order and unknown ones are skipped; of two with the same id the later
    // wins. The pointers lead into b, which must not be resized from here on.
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      if (size < 16) return fail("format chunk shorter than 16 bytes");
      fmt = body;
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      data = body;
      data_size = size;
    }
    // A body of 5 bytes at pos 36 moves pos to 36 + 8 + 5 + 1 = 50.
    pos += 8 + std::size_t{size} + (size & 1); /* chunks are padded to even sizes */
  }
  if (fmt == nullptr) return fail("no format chunk");
  if (data == nullptr) return fail("no data chunk");
  // The fields read below end at byte 16 of the body, the minimum length checked in the loop.
  std::uint32_t format = u16(fmt);
  if (format != 1) return fail("not PCM (format " + std::to_string(format) + ")");
  if (u16(fmt + 2) != 1) return fail(std::to_string(u16(fmt + 2)) + " channels, need 1");
  if (u16(fmt + 14) != 16) return fail(std::to_string(u16(fmt + 14)) + "-bit samples, need 16");
  if (u16(fmt + 12) != 2) return fail("block alignment is not 2 bytes");
  if (data_size % 2 != 0) return fail("data chunk holds an odd number of bytes");
  std::uint32_t hz = u32(fmt + 4);
  if (hz == 0 || hz > 1000000) return fail("sample rate " + std::to_string(hz) + " Hz");
  // *samples and *rate are set only after every check has passed, so a refused file leaves both as
  // they were.
  samples->resize(data_size / 2);
  for (std::size_t i = 0; i < samples->size(); ++i)
    (*samples)[i] = static_cast<std::int16_t>(u16(data + 2 * i));
  *rate = static_cast<std::int32_t>(hz);
  return true;
}

bool raw_read(const std::string &path, std::vector<std::int16_t> *samples, std::string *error) {
  std::vector<std::uint8_t> b;
  if (!slurp(path, &b, error)) return false;
  if (b.size() % 2 != 0) {
    *error = path + ": odd number of bytes for 16-bit samples";
    return false;
  }
  samples->resize(b.size() / 2);
  for (std::size_t i = 0; i < samples->size(); ++i)
    (*samples)[i] = static_cast<std::int16_t>(u16(b.data() + 2 * i));
  return true;
}

// Builds the 44-byte header and the samples in memory, then writes them at once. Three samples
// give data = 6, a RIFF size of 42 and a file of 50 bytes, as the RIFF size leaves out its own
// first 8 bytes.
bool wav_write(const std::string &path, const std::vector<std::int16_t> &samples,
               std::int32_t rate, std::string *error) {
  std::vector<std::uint8_t> b(44 + 2 * samples.size());
  std::uint32_t data = static_cast<std::uint32_t>(2 * samples.size());
  std::memcpy(b.data(), "RIFF", 4);
  put32(&b[4], 36 + data);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(&b[16], 16);
  // Two 16-bit fields share one put32: the low half lands first in the file.
  put32(&b[20], 1 | (1u << 16));                          /* PCM, one channel */
  put32(&b[24], static_cast<std::uint32_t>(rate));
  put32(&b[28], static_cast<std::uint32_t>(rate) * 2);    /* bytes per second */
  put32(&b[32], 2 | (16u << 16));                         /* block align, bits */
  std::memcpy(&b[36], "data", 4);
  put32(&b[40], data);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto s = static_cast<std::uint16_t>(samples[i]);
    b[44 + 2 * i] = static_cast<std::uint8_t>(s);
    b[45 + 2 * i] = static_cast<std::uint8_t>(s >> 8);
  }
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose stands first so that it runs even after a short write; it also flushes buffered bytes,
  // so its result counts.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = path + ": write error";
  return ok;
}
