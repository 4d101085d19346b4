/*
** Checking a voice database file: every offset and length is tested against
** the bytes before it is used, and every problem becomes one line; a file
** whose layout is sound is then decoded unit by unit with the plug-in's own
** codecs.
*/
#include "tools/voxdb_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/memory.h"
#include "tools/voxdb_writer.h"
#include "voxdb/format.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"
#include "voxdb/voxdb.h"

namespace {

/* Decoding threads: at most this many, each with at least this many units. */
constexpr std::uint32_t kMaxDecodeJobs = 8;
constexpr std::uint32_t kUnitsPerDecodeJob = 2000;

// Reads little-endian byte by byte, whatever the machine's own order or the alignment of p: 34 12
// gives 0x1234. The caller must have tested that the bytes exist.
std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
// The low half comes first: 78 56 34 12 gives 0x12345678.
std::uint32_t u32(const std::uint8_t *p) {
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

// Both values are 32 bits wide and come straight from the file, so their sum can wrap. The checks
// widen offset to 64 bits before they add.
struct Section {
  std::uint32_t offset = 0, size = 0;
};

/* A name from the file as the listing and the problems show it: bytes
** outside printable ASCII as \xNN, so that none can drive a terminal. */
std::string shown(std::string_view bytes) {
  std::string out;
  // The bytes are taken as unsigned, or those from 0x80 up could be negative and print as more
  // than two hex digits. 0x1B becomes the four characters \x1B.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out;
}

// The state of one check. header fills sec, codec and checksum, tables fills units, the pool and
// the strides, and the other methods index the file with these values without testing them again.
// So the order in check matters: nothing else may run unless header and tables both returned true.
struct Checker {
  const std::uint8_t *b;
  std::size_t file_size; /* bytes at b */
  std::vector<std::string> *problems;
  std::FILE *out;
  Section sec[VOXDB_SECTION_COUNT] = {};
  std::int32_t codec = 0;
  std::uint32_t checksum = 0;
  std::uint32_t units = 0, pool_offset = 0, pool_size = 0;
  std::uint32_t stride_d = 0, stride_e = 0, stride_f = 0;

  // Notes a problem and lets the caller decide whether to go on. Whether the file passes is judged
  // by the growth of this list, so problems that leave ok true still make the file fail.
  void problem(const std::string &p) { problems->push_back(p); }
  const std::uint8_t *at(int s) const { return b + sec[s].offset; }
  std::string unit_name(std::uint32_t id) const;

  bool header();
  bool tables();
  void index();
  void setup();
  void unit(std::uint32_t id);
  // This one is const and writes to *found instead of problems because several threads run it on
  // the same Checker at once.
  void decode_range(VoxDb *db, const std::string &path, int fd, std::uint32_t first,
                    std::uint32_t end, std::vector<std::string> *found) const;
  void decode(const std::string &path, int fd);
  std::uint64_t packets(std::uint32_t id, const std::uint8_t *p, std::uint64_t len,
                        int length_bytes, std::uint32_t skip, std::uint32_t samples);
};

bool Checker::header() {
  // The size test comes first because the reads below use fixed offsets within the header. It also
  // stops the check of an empty file, for which b is null.
  if (file_size < VOXDB_HEADER_SIZE) {
    problem("file of " + std::to_string(file_size) + " bytes is shorter than the 104-byte header");
    return false;
  }
  if (std::memcmp(b + VOXDB_OFF_MAGIC, kVoxdbMagic, sizeof kVoxdbMagic) != 0) {
    problem("magic is not CDXV");
    return false;
  }
  const std::uint8_t *name = b + VOXDB_OFF_NAME;
  // Without a NUL among its bytes the name cannot be printed as a C string, as the listing would
  // read on beyond the field.
  bool named = std::memchr(name, 0, VOXDB_NAME_BYTES) != nullptr;
  if (!named) problem("name has no NUL within its 32 bytes");
  std::int32_t rate = static_cast<std::int32_t>(u32(b + VOXDB_OFF_SAMPLE_RATE));
  codec = static_cast<std::int32_t>(u32(b + VOXDB_OFF_CODEC));
  checksum = u32(b + VOXDB_OFF_CHECKSUM);
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    const std::uint8_t *pair = b + VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * k;
    sec[k].offset = u32(pair);
    sec[k].size = u32(pair + VOXDB_SECTION_OFF_SIZE);
  }
  std::uint64_t mapped = 0;
  // The furthest end of any section, for the listing only. A file may be longer than this; that
  // alone is no problem.
  for (const Section &s : sec) mapped = std::max<std::uint64_t>(mapped, std::uint64_t{s.offset} + s.size);
  if (out != nullptr) {
    std::fprintf(out, "name         %s\n", named ? shown(reinterpret_cast<const char *>(name)).c_str() : "(no NUL)");
    std::fprintf(out, "sample_rate  %d Hz\ncodec        %d\nchecksum     %u\n", rate, codec,
                 checksum);
    std::fprintf(out, "file         %zu bytes, mapped %llu bytes\n", file_size,
                 static_cast<unsigned long long>(mapped));
    std::fprintf(out, "sections     %-6s %10s %10s %10s\n", "", "offset", "size", "end");
    for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
      const Section &s = sec[k];
      std::fprintf(out, "             %-6s %10u %10u %10llu\n", kVoxdbSectionNames[k], s.offset, s.size,
                   static_cast<unsigned long long>(std::uint64_t{s.offset} + s.size));
    }
  }
  // From here ok turns false only for faults that would make the later methods read wrong places
  // or choose a wrong codec. An odd sample rate is a problem too, but the walk can go on after it.
  bool ok = named;
  if (codec != VOXDB_PCM16 && codec != VOXDB_VORBIS && codec != VOXDB_VORBIS_SCRAMBLED &&
      codec != VOXDB_SILK_SCRAMBLED) {
    problem("codec kind " + std::to_string(codec) + " is none of 2, 8, 12, 14");
    ok = false;
  }
  if (rate < 8000 || rate > 48000) problem("sample rate " + std::to_string(rate) + " Hz");
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    const Section &s = sec[k];
    const std::string what = std::string("section ") + kVoxdbSectionNames[k];
    // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and seem to
    // fit.
    if (std::uint64_t{s.offset} + s.size > file_size) {
      problem(what + " runs past the end of the file");
      ok = false;
    }
    /* A is always placed (offset 0 means the file's start); setup is optional. */
    if (s.offset == 0 && k != VOXDB_SECTION_SETUP && k != VOXDB_SECTION_A) {
      problem(what + " is absent (offset 0)");
      ok = false;
    }
    if (s.offset != 0 && s.offset < VOXDB_HEADER_SIZE && s.size != 0)
      problem(what + " overlaps the header");
  }
  // The two Vorbis kinds need their header packets from the setup section before a unit can be
  // decoded; raw samples and SILK do without.
  bool needs_setup = codec == VOXDB_VORBIS || codec == VOXDB_VORBIS_SCRAMBLED;
  if (needs_setup && sec[VOXDB_SECTION_SETUP].size == 0) {
    problem("codec kind " + std::to_string(codec) + " without a setup section");
    ok = false;
  }
  return ok;
}

bool Checker::tables() {
  const Section &a = sec[VOXDB_SECTION_A];
  const std::uint8_t *p = at(VOXDB_SECTION_A);
  // The size is tested before the magic and the fields are read, so section A must at least hold
  // its own directory.
  if (a.size < VOXDB_A_HEADER_SIZE ||
      std::memcmp(p + VOXDB_A_OFF_MAGIC, kVoxdbTablesMagic, sizeof kVoxdbTablesMagic) != 0) {
    problem("section A does not begin with the CDXH table directory");
    return false;
  }
  bool ok = true;
  if (u32(p + VOXDB_A_OFF_VERSION) != VOXDB_TABLES_VERSION) {
    problem("table version " + std::to_string(u32(p + VOXDB_A_OFF_VERSION)) +
            ", this tool reads version " + std::to_string(VOXDB_TABLES_VERSION));
    // Returns at once: under another version the fields below could mean something else, and
    // problems found in them would mislead.
    return false;
  }
  units = u32(p + VOXDB_A_OFF_UNIT_COUNT);
  std::uint32_t diphones = u32(p + VOXDB_A_OFF_DIPHONE_COUNT);
  stride_d = u32(p + VOXDB_A_OFF_UNIT_STRIDE);
  stride_e = u32(p + VOXDB_A_OFF_PHONE_STRIDE);
  stride_f = u32(p + VOXDB_A_OFF_JOIN_STRIDE);
  pool_offset = u32(p + VOXDB_A_OFF_POOL_OFFSET);
  pool_size = u32(p + VOXDB_A_OFF_POOL_SIZE);
  // These are lower bounds, not exact sizes. Longer records are accepted, and the code steps by
  // the stride in the file, reading only the fields it knows.
  if (stride_d < VOXDB_UNIT_RECORD_MIN_SIZE || stride_e < VOXDB_PHONE_RECORD_SIZE ||
      stride_f < VOXDB_JOIN_RECORD_SIZE) {
    problem("table record sizes are below 16, 80, 32 bytes");
    return false;
  }
  // The tests rely on their order: the bounds and the empty pool are ruled out before its first
  // and last bytes are read. The NUL at the end lets any text that starts inside the pool end
  // inside it, which is why unit need only compare offsets with pool_size.
  if (std::uint64_t{pool_offset} + pool_size > a.size || pool_size == 0 ||
      p[pool_offset] != 0 || p[pool_offset + pool_size - 1] != 0) {
    problem("string pool is outside section A or not NUL-framed");
    ok = false;
  }
  // Not fatal: the other checks go by the codec of the header.
  if (static_cast<std::int32_t>(u32(p + VOXDB_A_OFF_CODEC)) != codec)
    problem("section A names codec " + std::to_string(u32(p + VOXDB_A_OFF_CODEC)) +
            ", the header " + std::to_string(codec));
  // The size must match exactly. Later code reaches the record of any id below units without
  // another bounds test, so this equality and the two for E and F are what keep those reads inside
  // their sections.
  if (std::uint64_t{units} * stride_d != sec[VOXDB_SECTION_D].size) {
    problem("section D holds " + std::to_string(sec[VOXDB_SECTION_D].size) + " bytes, not " +
            std::to_string(units) + " unit records");
    ok = false;
  }
  if (2 * std::uint64_t{units} * stride_e != sec[VOXDB_SECTION_E].size) {
    problem("section E does not hold two phone records per unit");
    ok = false;
  }
  if (2 * std::uint64_t{units} * stride_f != sec[VOXDB_SECTION_F].size) {
    problem("section F does not hold two join frames per unit");
    ok = false;
  }
  // Bytes left over after the last whole record do not stop the walk, since the division below
  // ignores them: 45 bytes count as 2 records.
  if (sec[VOXDB_SECTION_INDEX].size % VOXDB_INDEX_RECORD_SIZE != 0)
    problem("index size is not a multiple of 20");
  if (diphones != sec[VOXDB_SECTION_INDEX].size / VOXDB_INDEX_RECORD_SIZE) {
    problem("section A counts " + std::to_string(diphones) + " diphones, the index holds " +
            std::to_string(sec[VOXDB_SECTION_INDEX].size / VOXDB_INDEX_RECORD_SIZE));
    ok = false;
  }
  return ok;
}

void Checker::index() {
  std::uint32_t n = sec[VOXDB_SECTION_INDEX].size / VOXDB_INDEX_RECORD_SIZE;
  // The unit number at which the next record must begin. Records 0+3 and then 3+2 take it from 0
  // to 3 to 5, so gaps and overlaps between diphones both show up.
  std::uint64_t next_unit = 0;
  std::string previous;
  if (out != nullptr) std::fprintf(out, "index        %u diphones, %u units\n", n, units);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t *r = at(VOXDB_SECTION_INDEX) + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE;
    // The search stays within the name field. Without a NUL the whole field is taken as the name
    // and the problem is reported below.
    const void *nul = std::memchr(r, 0, VOXDB_INDEX_NAME_BYTES);
    const std::string raw(reinterpret_cast<const char *>(r),
                          nul != nullptr ? static_cast<const std::uint8_t *>(nul) - r : VOXDB_INDEX_NAME_BYTES);
    const std::string name = shown(raw);
    std::uint32_t first = u32(r + VOXDB_INDEX_OFF_FIRST), count = u32(r + VOXDB_INDEX_OFF_COUNT);
    if (out != nullptr) std::fprintf(out, "  %5u  %-9s  units %u..%u\n", k, name.c_str(), first,
                                     first + count - 1);
    std::string where = "index record " + std::to_string(k) + " (" + name + ")";
    if (nul == nullptr) problem(where + ": name without NUL in 10 bytes");
    if (raw.empty()) problem(where + ": empty name");
    if (k > 0) {
      // Names must rise strictly in byte order, a shorter name before a longer one that begins
      // with it; equal names fail too, so there are no duplicates. raw is compared rather than
      // name, because the escapes would change the order.
      std::size_t m = std::min(previous.size(), raw.size());
      int c = std::memcmp(previous.data(), raw.data(), m);
      if (c > 0 || (c == 0 && previous.size() >= raw.size()))
        problem(where + ": not above the record before it");
    }
    previous = raw;
    if (count == 0 || first != next_unit || std::uint64_t{first} + count > units)
      problem(where + ": units " + std::to_string(first) + "+" + std::to_string(count) +
              " do not continue the unit table at " + std::to_string(next_unit));
    else
      for (std::uint32_t u = first; u < first + count; ++u) {
        // Within section D, because the test above keeps first + count at or below units.
        const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{u} * stride_d;
        if (u32(d + VOXDB_UNIT_OFF_DIPHONE) != k)
          problem("unit " + std::to_string(u) + ": names diphone " +
                  std::to_string(u32(d + VOXDB_UNIT_OFF_DIPHONE)) + ", not " + std::to_string(k));
      }
    // Taken from the record even after a problem, so that one wrong record is not held against all
    // those that follow it.
    next_unit = std::uint64_t{first} + count;
  }
  // The loop compares each record only with the one before it; units left over after the last one
  // show up here.
  if (next_unit != units)
    problem("the index covers " + std::to_string(next_unit) + " of " + std::to_string(units) +
            " units");
}

void Checker::setup() {
  const Section &s = sec[VOXDB_SECTION_SETUP];
  if (s.size == 0) return;
  // A copy, because voxdb_scramble changes its bytes in place and those of the file are const.
  std::vector<std::uint8_t> copy(at(VOXDB_SECTION_SETUP), at(VOXDB_SECTION_SETUP) + s.size);
  if (codec == VOXDB_VORBIS_SCRAMBLED) voxdb_scramble(copy.data(), copy.size(), checksum);
  std::size_t pos = 0;
  for (int k = 0; k < VOXDB_SETUP_PACKETS; ++k) {
    if (pos + VOXDB_SETUP_LENGTH_BYTES > copy.size()) {
      problem("setup section ends before header packet " + std::to_string(k + 1));
      return;
    }
    // Each packet is preceded by a 16-bit length. Both the length and the packet are tested
    // against what is left before they are read.
    std::size_t n = u16(copy.data() + pos);
    pos += VOXDB_SETUP_LENGTH_BYTES;
    if (pos + n > copy.size()) {
      problem("setup header packet " + std::to_string(k + 1) + " runs past the section");
      return;
    }
    // A Vorbis header packet opens with its type, 1, 3 or 5 in this order, and the word "vorbis",
    // so it has 7 bytes or more. A wrong one does not end the walk, as its length still leads to
    // the next.
    if (n < 7 || copy[pos] != 2 * k + 1 || std::memcmp(copy.data() + pos + 1, "vorbis", 6) != 0)
      problem("setup packet " + std::to_string(k + 1) + " is not a Vorbis header packet");
    pos += n;
  }
  if (pos != copy.size()) problem("setup section has bytes after the three header packets");
}

/* Walks a payload or packet stream of len bytes whose packets carry
** length_bytes-byte lengths; for SILK also the frames inside each packet.
** Returns the number of packets, 0 after a problem that ends the walk. */
std::uint64_t Checker::packets(std::uint32_t id, const std::uint8_t *p, std::uint64_t len,
                      int length_bytes, std::uint32_t skip, std::uint32_t samples) {
  std::string where = "unit " + std::to_string(id);
  // pos is 64 bits wide, so that adding a length taken from the file cannot wrap round the tests
  // against len.
  std::uint64_t pos = 0, decoded = 0, count = 0;
  while (pos < len) {
    if (pos + length_bytes > len) {
      problem(where + ": packet length runs past the audio");
      return 0;
    }
    std::uint32_t n = length_bytes == 1 ? p[pos] : u16(p + pos);
    pos += length_bytes;
    if (pos + n > len) {
      problem(where + ": packet of " + std::to_string(n) + " bytes runs past the audio");
      return 0;
    }
    ++count;
    if (codec == VOXDB_SILK_SCRAMBLED) {
      if (n == 0 || n > VOXDB_SILK_MAX_PACKET) {
        problem(where + ": SILK packet of " + std::to_string(n) + " bytes (1..1024)");
        return 0;
      }
      // Each packet is unscrambled by itself from a copy, with the checksum of the header; only
      // its length is readable without that.
      std::vector<std::uint8_t> pk(p + pos, p + pos + n);
      voxdb_scramble(pk.data(), pk.size(), checksum);
      // The first byte of a packet counts its frames, so q, the place of the next frame, begins at
      // 1.
      std::uint32_t frames = pk[0], q = 1;
      if (frames < 1 || frames > VOXDB_SILK_MAX_FRAMES) {
        problem(where + ": SILK packet of " + std::to_string(frames) + " frames (1..5)");
        return 0;
      }
      for (std::uint32_t f = 0; f < frames; ++f) {
        // A frame is a 16-bit m followed by 2 * m bytes. Two frames with m = 3 and m = 4 move q
        // from 1 to 9 to 19, so the packet must be 19 bytes long, and they add 7 to decoded. If no
        // room is left for the length, m becomes 0 and the next test refuses it.
        std::uint32_t m = q + 2 <= n ? u16(pk.data() + q) : 0;
        if (m < 1 || m > VOXDB_SILK_MAX_FRAME || q + 2 + 2 * m > n) {
          problem(where + ": malformed SILK frame " + std::to_string(f));
          return 0;
        }
        q += 2 + 2 * m;
        decoded += m;
      }
      if (q != n) problem(where + ": SILK packet has bytes after its frames");
    }
    pos += n;
  }
  // The samples to be skipped at the start come out of the same frames, so these must cover skip
  // and samples together.
  if (codec == VOXDB_SILK_SCRAMBLED && decoded < std::uint64_t{skip} + samples)
    problem(where + ": SILK frames hold " + std::to_string(decoded) + " samples, the unit needs " +
            std::to_string(skip + samples));
  // The first Vorbis packet gives no samples, as each block is completed by overlapping it with
  // the next. So a unit with samples needs at least two; one of length 0 may have none.
  if (codec != VOXDB_SILK_SCRAMBLED && samples > 0 && count < 2)
    problem(where + ": " + std::to_string(count) + " Vorbis packets cannot give its samples");
  return count;
}

void Checker::unit(std::uint32_t id) {
  const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{id} * stride_d;
  std::uint32_t off = u32(d + VOXDB_UNIT_OFF_RECORD), size = u32(d + VOXDB_UNIT_OFF_SIZE);
  std::uint32_t samples = u32(d + VOXDB_UNIT_OFF_SAMPLES);
  std::string where = "unit " + std::to_string(id);
  // The record must lie in section G and reach at least to its piece ends, so that the count read
  // next is inside it.
  if (std::uint64_t{off} + size > sec[VOXDB_SECTION_G].size || size < VOXDB_AUDIO_OFF_ENDS) {
    problem(where + ": audio record " + std::to_string(off) + "+" + std::to_string(size) +
            " is outside section G");
    return;
  }
  const std::uint8_t *r = at(VOXDB_SECTION_G) + off;
  std::uint32_t count = u16(r + VOXDB_AUDIO_OFF_COUNT);
  // The part all codec kinds share: the fixed fields and then one end for each piece. What follows
  // at r + head depends on the codec.
  std::uint32_t head = VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * count;
  if (head > size) {
    problem(where + ": " + std::to_string(count) + " piece ends run past the record");
    return;
  }
  // The ends are running totals in samples: 120, 250, 400 are pieces of 120, 130 and 150 samples.
  // Equal neighbours, an empty piece, are allowed; with no pieces last stays 0 and so must the
  // unit's sample count.
  std::uint32_t last = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t e = u16(r + VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * k);
    if (e < last) problem(where + ": piece end " + std::to_string(k) + " decreases");
    last = e;
  }
  if (last != samples)
    problem(where + ": pieces end at " + std::to_string(last) + ", the unit table says " +
            std::to_string(samples) + " samples");
  // The shorter form of the unit record has no phone boundary, so the field is read only if the
  // stride has room for it.
  if (stride_d >= VOXDB_UNIT_RECORD_SIZE && u32(d + VOXDB_UNIT_OFF_BOUNDARY) > samples)
    problem(where + ": phone boundary " + std::to_string(u32(d + VOXDB_UNIT_OFF_BOUNDARY)) +
            " lies past its " + std::to_string(samples) + " samples");
  // Section E holds two phone records for each unit, one per side: unit 5 owns records 10 and 11.
  const std::uint8_t *e = at(VOXDB_SECTION_E) + 2 * std::size_t{id} * stride_e;
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < VOXDB_PHONE_TEXTS; ++t)
      if (u32(e + side * stride_e + VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * t) >=
          pool_size) {
        // Setting side to 2 ends the outer loop as well, so a unit gets at most one such problem.
        problem(where + ": phone record text outside the string pool");
        side = 2;
        break;
      }
  switch (codec) {
    case VOXDB_PCM16:
      if (size != head + VOXDB_PCM16_SAMPLE_BYTES * std::uint64_t{last})
        problem(where + ": raw record of " + std::to_string(size) + " bytes, not " +
                std::to_string(head + VOXDB_PCM16_SAMPLE_BYTES * last));
      break;
    case VOXDB_VORBIS: {
      if (size < head + VOXDB_VORBIS_COUNT_BYTES) {
        problem(where + ": Vorbis record shorter than its head");
        break;
      }
      // packets returns 0 both after a problem and for an empty stream, so the length of the
      // problem list tells them apart. The stored count is compared only if the walk went cleanly
      // to the end.
      std::size_t before = problems->size();
      std::uint32_t stream = head + VOXDB_VORBIS_COUNT_BYTES;
      std::uint64_t walked =
          packets(id, r + stream, size - stream, VOXDB_VORBIS_LENGTH_BYTES, 0, last);
      if (problems->size() == before && walked != u32(r + head))
        problem(where + ": the record counts " + std::to_string(u32(r + head)) +
                " Vorbis packets, not the packets it holds");
      break;
    }
    // Just the two scrambled kinds get here, since header refuses unknown ones. Their record holds
    // no audio, only fields that tell where it lies.
    default: {
      if (size != head + VOXDB_FILE_FIELDS_BYTES) {
        problem(where + ": record of " + std::to_string(size) + " bytes, not " +
                std::to_string(head + VOXDB_FILE_FIELDS_BYTES));
        break;
      }
      const std::uint8_t *fields = r + head;
      std::uint32_t skip = u16(fields + VOXDB_FILE_OFF_SKIP);
      // The payload offset counts from the start of the file, not from section G, so it is tested
      // against file_size and added to b.
      std::uint32_t pay = u32(fields + VOXDB_FILE_OFF_PAYLOAD);
      std::uint32_t n = u32(fields + VOXDB_FILE_OFF_PAYLOAD_SIZE);
      if (std::uint64_t{pay} + n > file_size) {
        problem(where + ": payload " + std::to_string(pay) + "+" + std::to_string(n) +
                " runs past the end of the file");
        break;
      }
      packets(id, b + pay, n,
              codec == VOXDB_SILK_SCRAMBLED ? VOXDB_SILK_LENGTH_BYTES : VOXDB_VORBIS12_LENGTH_BYTES,
              skip, last);
    }
  }
}

/* "unit ID (DIPHONE)" for a problem; only once the layout checks passed,
** which keep both lookups inside their sections. */
std::string Checker::unit_name(std::uint32_t id) const {
  const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{id} * stride_d;
  const std::uint8_t *r =
      at(VOXDB_SECTION_INDEX) + std::size_t{u32(d + VOXDB_UNIT_OFF_DIPHONE)} * VOXDB_INDEX_RECORD_SIZE;
  return "unit " + std::to_string(id) + " (" +
         shown(std::string_view(reinterpret_cast<const char *>(r),
                                strnlen(reinterpret_cast<const char *>(r), VOXDB_INDEX_NAME_BYTES))) +
         ")";
}

const char kReplaced[] = "the file was replaced while it was checked";

/* True when both descriptors are open on one file. */
bool same_file(int a, int b) {
  struct stat sa, sb;
  // An inode number is unique only within its device, so both are compared. If either fstat fails
  // the answer is false, which the callers report as a replaced file.
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

/* Why the plug-in's codec of this kind could not be opened, once the
** layout checks have passed. */
std::string open_failure(std::int32_t codec) {
  switch (codec) {
    case VOXDB_VORBIS:
    case VOXDB_VORBIS_SCRAMBLED: return "the Vorbis decoder refuses the setup section's header packets";
    case VOXDB_SILK_SCRAMBLED: return "the SILK decoder cannot be made";
    default: return "its codec refuses it";
  }
}

/* Why a unit gave no audio, once the layout checks have passed. */
std::string decode_failure(std::int32_t codec, std::uint32_t samples) {
  switch (codec) {
    case VOXDB_PCM16: return "its raw samples do not decode";
    case VOXDB_VORBIS:
      return "the Vorbis decoder does not give its " + std::to_string(samples) + " samples";
    case VOXDB_VORBIS_SCRAMBLED: return "the Vorbis decoder refuses its packets";
    default: return "the SILK decoder refuses its packets";
  }
}

/* Decodes units first .. end - 1 of db with a reader of its own, as a host
** does: the file opened anew, the codec's open slot, then its decode slot
** for each unit. A unit passes when its track has its record's pieces and
** length. Appends the problems to *found. checked is the descriptor of the
** bytes the layout checks read. */
void Checker::decode_range(VoxDb *db, const std::string &path, int checked, std::uint32_t first,
                           std::uint32_t end, std::vector<std::string> *found) const {
  auto *reader = static_cast<UnitAudioReader *>(alloc_zeroed(sizeof(UnitAudioReader)));
  reader->voxdb = db;
  // Opening by path can reach another file than the one that was checked, which is why same_file
  // is asked before anything is decoded.
  int fd = open_regular_file(path.c_str(), nullptr);
  reader->file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (reader->file == nullptr) {
    found->push_back("cannot open " + path + " again to decode it: " + std::strerror(errno));
    // fd is still open here only if fdopen failed; after a success the FILE owns the descriptor
    // and it must not be closed separately.
    if (fd >= 0) ::close(fd);
  } else if (!same_file(fd, checked)) {
    found->push_back(kReplaced);
  } else if (db->codec_open != nullptr && db->codec_open(reader) != 1) {
    found->push_back("the plug-in's codec of kind " + std::to_string(codec) +
                     " cannot open the file: " + open_failure(codec));
  } else {
    for (std::uint32_t id = first; id < end; ++id) {
      // These offsets go unchecked here, since unit has already tested them and decode runs only
      // if no problem was found.
      const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{id} * stride_d;
      std::uint32_t off = u32(d + VOXDB_UNIT_OFF_RECORD), size = u32(d + VOXDB_UNIT_OFF_SIZE);
      std::uint32_t samples = u32(d + VOXDB_UNIT_OFF_SAMPLES);
      std::int32_t pieces = static_cast<std::int32_t>(u16(at(VOXDB_SECTION_G) + off));
      Track *t = db->codec_decode(reader, db->g_data + off, size);
      if (t == nullptr) {
        found->push_back(unit_name(id) + ": does not decode: " + decode_failure(codec, samples));
        // One bad unit does not end the run; the rest of the range is still decoded and reported.
        continue;
      }
      // times holds running ends like the piece ends of the record, so the last one is the length
      // of the whole unit, or 0 for a track without pieces.
      std::int32_t length = t->num_frames > 0 ? t->times[t->num_frames - 1] : 0;
      if (t->num_frames != pieces || length != static_cast<std::int32_t>(samples))
        found->push_back(unit_name(id) + ": decodes to " + std::to_string(t->num_frames) +
                         " pieces of " + std::to_string(length) + " samples, its record has " +
                         std::to_string(pieces) + " of " + std::to_string(samples));
      track_free(t);
    }
  }
  unit_audio_reader_free(reader);
}

/* Once the layout is sound: opens the file as the plug-in does
** (voxdb_open) and decodes every unit, the units shared out in runs among
** threads, each with its own reader. */
void Checker::decode(const std::string &path, int fd) {
  char why[320];
  VoxDb *db = voxdb_open(path.c_str(), why, sizeof why);
  if (db == nullptr) {
    problem(std::string("the plug-in refuses the file: ") + why);
    return;
  }
  /* The offsets checked are used in the plug-in's mapping: it must be of
  ** the same file. */
  if (!same_file(db->mapping->fd, fd)) {
    voxdb_close(db);
    problem(kReplaced);
    return;
  }
  /* Decoding is most of the check's time: 109k Vorbis units take 8 s on
  ** one core. */
  std::uint32_t jobs = std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, kMaxDecodeJobs);
  // Small files get fewer threads: 5000 units with 8 possible threads are below 16000, so 5000 /
  // 2000 gives 2, and 1500 units give 0, raised to 1.
  if (units < kUnitsPerDecodeJob * jobs) jobs = std::max<std::uint32_t>(1, units / kUnitsPerDecodeJob);
  std::vector<std::vector<std::string>> found(jobs);
  /* No exception may leave a thread: it would end the process. */
  auto run = [&](std::uint32_t j) {
    try {
      // Thread j starts where thread j - 1 ends, so the ranges cover all units without overlap:
      // 5001 units on 2 threads give 0..2499 and 2500..5000. The product is made in 64 bits so
      // that it cannot wrap. Each thread fills its own found[j], which needs no lock.
      decode_range(db, path, fd, static_cast<std::uint32_t>(std::uint64_t{units} * j / jobs),
                   static_cast<std::uint32_t>(std::uint64_t{units} * (j + 1) / jobs), &found[j]);
    } catch (const std::bad_alloc &) {
      found[j].push_back("out of memory while decoding");
    } catch (const std::exception &e) {
      found[j].push_back(std::string("decoding failed: ") + e.what());
    }
  };
  std::vector<std::thread> workers;
  // The first share without a thread. If starting one throws, started stays at that share, and the
  // loop after run(0) decodes it and those after it here.
  std::uint32_t started = 1;
  try {
    for (; started < jobs; ++started) workers.emplace_back(run, started);
  } catch (const std::system_error &) {
    /* No more threads to be had: this one decodes the rest. */
  }
  run(0);
  for (std::uint32_t j = started; j < jobs; ++j) run(j);
  for (std::thread &w : workers) w.join();
  // Only after the joins, because the readers of all threads use db.
  voxdb_close(db);
  /* A codec that cannot open fails every reader alike: say it once. */
  std::size_t before = problems->size();
  // The shares are read in order, so unit problems come out by rising id however the threads ran.
  // Messages that begin with "unit " name their unit and need no search for duplicates.
  for (const std::vector<std::string> &run_found : found)
    for (const std::string &f : run_found)
      if (f.rfind("unit ", 0) == 0 ||
          std::find(problems->begin() + static_cast<std::ptrdiff_t>(before), problems->end(), f) ==
              problems->end())
        problem(f);
  if (out != nullptr && problems->size() == before)
    std::fprintf(out, "decoded      %u units\n", units);
}

/* The layout checks, then with a path (and the descriptor of the file
** there) the decoding of every unit. */
bool check(const std::uint8_t *file, std::size_t size, std::FILE *listing,
           std::vector<std::string> *problems, const std::string *path, int fd) {
  // The caller's list may already hold entries, so success means that nothing was added, not that
  // the list is empty.
  std::size_t before = problems->size();
  Checker c{file, size, problems, listing};
  // The && matters: tables reads section A at the offset that header has tested, and the three
  // checks below need the strides and counts that tables has tested.
  if (c.header() && c.tables()) {
    c.index();
    c.setup();
    for (std::uint32_t id = 0; id < c.units; ++id) c.unit(id);
    // Any problem so far, even a mild one, rules out decoding, because decode_range uses the
    // offsets of the unit table without testing them.
    if (path != nullptr && problems->size() == before) c.decode(*path, fd);
  }
  return problems->size() == before;
}

}  // namespace

bool voxdb_check(const std::uint8_t *file, std::size_t size, std::FILE *listing,
                 std::vector<std::string> *problems) {
  return check(file, size, listing, problems, nullptr, -1);
}

bool voxdb_check_file(const std::string &path, std::FILE *listing,
                      std::vector<std::string> *problems) {
  std::int64_t size = 0;
  int fd = open_regular_file(path.c_str(), &size);
  // Tested before the general failure so that it gets its own message; errno is used only for the
  // other one.
  if (fd == FILE_NOT_REGULAR) {
    problems->push_back("not a regular file");
    return false;
  }
  if (fd < 0) {
    problems->push_back("cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  /* Mapped, not read: only the pages the checks touch are read in. */
  if (size == 0 || static_cast<std::uint64_t>(size) > SIZE_MAX) {
    ::close(fd);
    // An empty file cannot be mapped. Passing size 0 makes header report it as too short before
    // the null pointer is read.
    return check(nullptr, 0, listing, problems, nullptr, -1);
  }
  // If the mapping fails, the descriptor is still this function's to close. After a success it is
  // reached through map->fd, and the mapping must last until check returns, since the Checker
  // points into it.
  MappedFile *map = map_open_file(fd, 0, static_cast<std::size_t>(size));
  if (map == nullptr) {
    problems->push_back("cannot map " + path + ": " + std::strerror(errno));
    ::close(fd);
    return false;
  }
  bool valid = check(map->data, map->length, listing, problems, &path, map->fd);
  unmap_file_region(map);
  return valid;
}
