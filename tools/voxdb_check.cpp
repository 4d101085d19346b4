/*
** Checking a voice database file: every offset and length is tested against
** the buffer before it is used, and every problem becomes one line.
*/
#include "tools/voxdb_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/voxdb_writer.h"
#include "voxdb/format.h"

namespace {

std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t *p) {
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

struct Section {
  std::uint32_t offset = 0, size = 0;
};

/* ORDER VOXDB_SECTION: the names the listing and the problems give. */
const char *const kSectionName[VOXDB_SECTION_COUNT] = {"A", "setup", "index", "D", "E", "F", "G"};

struct Checker {
  const std::vector<std::uint8_t> &b;
  std::vector<std::string> *problems;
  std::FILE *out;
  Section sec[VOXDB_SECTION_COUNT] = {};
  std::int32_t codec = 0;
  std::uint32_t checksum = 0;
  std::uint32_t units = 0, pool_offset = 0, pool_size = 0;
  std::uint32_t stride_d = 0, stride_e = 0, stride_f = 0;

  void problem(const std::string &p) { problems->push_back(p); }
  const std::uint8_t *at(int s) const { return b.data() + sec[s].offset; }

  bool header();
  bool tables();
  void index();
  void setup();
  void unit(std::uint32_t id);
  std::uint64_t packets(std::uint32_t id, const std::uint8_t *p, std::uint64_t len,
                        int length_bytes, std::uint32_t skip, std::uint32_t samples);
};

bool Checker::header() {
  if (b.size() < VOXDB_HEADER_SIZE) {
    problem("file of " + std::to_string(b.size()) + " bytes is shorter than the 104-byte header");
    return false;
  }
  if (std::memcmp(b.data() + VOXDB_OFF_MAGIC, kVoxdbMagic, sizeof kVoxdbMagic) != 0) {
    problem("magic is not CDXV");
    return false;
  }
  const std::uint8_t *name = b.data() + VOXDB_OFF_NAME;
  bool named = std::memchr(name, 0, VOXDB_NAME_BYTES) != nullptr;
  if (!named) problem("name has no NUL within its 32 bytes");
  std::int32_t rate = static_cast<std::int32_t>(u32(b.data() + VOXDB_OFF_SAMPLE_RATE));
  codec = static_cast<std::int32_t>(u32(b.data() + VOXDB_OFF_CODEC));
  checksum = u32(b.data() + VOXDB_OFF_CHECKSUM);
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    const std::uint8_t *pair = b.data() + VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * k;
    sec[k].offset = u32(pair);
    sec[k].size = u32(pair + VOXDB_SECTION_OFF_SIZE);
  }
  std::uint64_t mapped = 0;
  for (const Section &s : sec) mapped = std::max<std::uint64_t>(mapped, std::uint64_t{s.offset} + s.size);
  if (out != nullptr) {
    std::fprintf(out, "name         %.32s\n", named ? reinterpret_cast<const char *>(name) : "(no NUL)");
    std::fprintf(out, "sample_rate  %d Hz\ncodec        %d\nchecksum     %u\n", rate, codec,
                 checksum);
    std::fprintf(out, "file         %zu bytes, mapped %llu bytes\n", b.size(),
                 static_cast<unsigned long long>(mapped));
    std::fprintf(out, "sections     %-6s %10s %10s %10s\n", "", "offset", "size", "end");
    for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
      const Section &s = sec[k];
      std::fprintf(out, "             %-6s %10u %10u %10llu\n", kSectionName[k], s.offset, s.size,
                   static_cast<unsigned long long>(std::uint64_t{s.offset} + s.size));
    }
  }
  bool ok = named;
  if (codec != VOXDB_PCM16 && codec != VOXDB_VORBIS && codec != VOXDB_VORBIS_SCRAMBLED &&
      codec != VOXDB_SILK_SCRAMBLED) {
    problem("codec kind " + std::to_string(codec) + " is none of 2, 8, 12, 14");
    ok = false;
  }
  if (rate < 8000 || rate > 48000) problem("sample rate " + std::to_string(rate) + " Hz");
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    const Section &s = sec[k];
    const std::string what = std::string("section ") + kSectionName[k];
    if (std::uint64_t{s.offset} + s.size > b.size()) {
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
  if (a.size < VOXDB_A_HEADER_SIZE ||
      std::memcmp(p + VOXDB_A_OFF_MAGIC, kVoxdbTablesMagic, sizeof kVoxdbTablesMagic) != 0) {
    problem("section A does not begin with the CDXH table directory");
    return false;
  }
  bool ok = true;
  if (u32(p + VOXDB_A_OFF_VERSION) != VOXDB_TABLES_VERSION) {
    problem("table version " + std::to_string(u32(p + VOXDB_A_OFF_VERSION)) +
            ", this tool reads version " + std::to_string(VOXDB_TABLES_VERSION));
    return false;
  }
  units = u32(p + VOXDB_A_OFF_UNIT_COUNT);
  std::uint32_t diphones = u32(p + VOXDB_A_OFF_DIPHONE_COUNT);
  stride_d = u32(p + VOXDB_A_OFF_UNIT_STRIDE);
  stride_e = u32(p + VOXDB_A_OFF_PHONE_STRIDE);
  stride_f = u32(p + VOXDB_A_OFF_JOIN_STRIDE);
  pool_offset = u32(p + VOXDB_A_OFF_POOL_OFFSET);
  pool_size = u32(p + VOXDB_A_OFF_POOL_SIZE);
  if (stride_d < VOXDB_UNIT_RECORD_MIN_SIZE || stride_e < VOXDB_PHONE_RECORD_SIZE ||
      stride_f < VOXDB_JOIN_RECORD_SIZE) {
    problem("table record sizes are below 16, 80, 32 bytes");
    return false;
  }
  if (std::uint64_t{pool_offset} + pool_size > a.size || pool_size == 0 ||
      p[pool_offset] != 0 || p[pool_offset + pool_size - 1] != 0) {
    problem("string pool is outside section A or not NUL-framed");
    ok = false;
  }
  if (static_cast<std::int32_t>(u32(p + VOXDB_A_OFF_CODEC)) != codec)
    problem("section A names codec " + std::to_string(u32(p + VOXDB_A_OFF_CODEC)) +
            ", the header " + std::to_string(codec));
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
  std::uint64_t next_unit = 0;
  std::string previous;
  if (out != nullptr) std::fprintf(out, "index        %u diphones, %u units\n", n, units);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t *r = at(VOXDB_SECTION_INDEX) + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE;
    const void *nul = std::memchr(r, 0, VOXDB_INDEX_NAME_BYTES);
    std::string name(reinterpret_cast<const char *>(r),
                     nul != nullptr ? static_cast<const std::uint8_t *>(nul) - r
                                    : VOXDB_INDEX_NAME_BYTES);
    std::uint32_t first = u32(r + VOXDB_INDEX_OFF_FIRST), count = u32(r + VOXDB_INDEX_OFF_COUNT);
    if (out != nullptr) std::fprintf(out, "  %5u  %-9s  units %u..%u\n", k, name.c_str(), first,
                                     first + count - 1);
    std::string where = "index record " + std::to_string(k) + " (" + name + ")";
    if (nul == nullptr) problem(where + ": name without NUL in 10 bytes");
    if (name.empty()) problem(where + ": empty name");
    if (k > 0) {
      std::size_t m = std::min(previous.size(), name.size());
      int c = std::memcmp(previous.data(), name.data(), m);
      if (c > 0 || (c == 0 && previous.size() >= name.size()))
        problem(where + ": not above the record before it");
    }
    previous = name;
    if (count == 0 || first != next_unit || std::uint64_t{first} + count > units)
      problem(where + ": units " + std::to_string(first) + "+" + std::to_string(count) +
              " do not continue the unit table at " + std::to_string(next_unit));
    else
      for (std::uint32_t u = first; u < first + count; ++u) {
        const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{u} * stride_d;
        if (u32(d + VOXDB_UNIT_OFF_DIPHONE) != k)
          problem("unit " + std::to_string(u) + ": names diphone " +
                  std::to_string(u32(d + VOXDB_UNIT_OFF_DIPHONE)) + ", not " + std::to_string(k));
      }
    next_unit = std::uint64_t{first} + count;
  }
  if (next_unit != units)
    problem("the index covers " + std::to_string(next_unit) + " of " + std::to_string(units) +
            " units");
}

void Checker::setup() {
  const Section &s = sec[VOXDB_SECTION_SETUP];
  if (s.size == 0) return;
  std::vector<std::uint8_t> copy(at(VOXDB_SECTION_SETUP), at(VOXDB_SECTION_SETUP) + s.size);
  if (codec == VOXDB_VORBIS_SCRAMBLED) voxdb_scramble(copy.data(), copy.size(), checksum);
  std::size_t pos = 0;
  for (int k = 0; k < VOXDB_SETUP_PACKETS; ++k) {
    if (pos + VOXDB_SETUP_LENGTH_BYTES > copy.size()) {
      problem("setup section ends before header packet " + std::to_string(k + 1));
      return;
    }
    std::size_t n = u16(copy.data() + pos);
    pos += VOXDB_SETUP_LENGTH_BYTES;
    if (pos + n > copy.size()) {
      problem("setup header packet " + std::to_string(k + 1) + " runs past the section");
      return;
    }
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
      std::vector<std::uint8_t> pk(p + pos, p + pos + n);
      voxdb_scramble(pk.data(), pk.size(), checksum);
      std::uint32_t frames = pk[0], q = 1;
      if (frames < 1 || frames > VOXDB_SILK_MAX_FRAMES) {
        problem(where + ": SILK packet of " + std::to_string(frames) + " frames (1..5)");
        return 0;
      }
      for (std::uint32_t f = 0; f < frames; ++f) {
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
  if (codec == VOXDB_SILK_SCRAMBLED && decoded < std::uint64_t{skip} + samples)
    problem(where + ": SILK frames hold " + std::to_string(decoded) + " samples, the unit needs " +
            std::to_string(skip + samples));
  if (codec != VOXDB_SILK_SCRAMBLED && samples > 0 && count < 2)
    problem(where + ": " + std::to_string(count) + " Vorbis packets cannot give its samples");
  return count;
}

void Checker::unit(std::uint32_t id) {
  const std::uint8_t *d = at(VOXDB_SECTION_D) + std::size_t{id} * stride_d;
  std::uint32_t off = u32(d + VOXDB_UNIT_OFF_RECORD), size = u32(d + VOXDB_UNIT_OFF_SIZE);
  std::uint32_t samples = u32(d + VOXDB_UNIT_OFF_SAMPLES);
  std::string where = "unit " + std::to_string(id);
  if (std::uint64_t{off} + size > sec[VOXDB_SECTION_G].size || size < VOXDB_AUDIO_OFF_ENDS) {
    problem(where + ": audio record " + std::to_string(off) + "+" + std::to_string(size) +
            " is outside section G");
    return;
  }
  const std::uint8_t *r = at(VOXDB_SECTION_G) + off;
  std::uint32_t count = u16(r + VOXDB_AUDIO_OFF_COUNT);
  std::uint32_t head = VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * count;
  if (head > size) {
    problem(where + ": " + std::to_string(count) + " piece ends run past the record");
    return;
  }
  std::uint32_t last = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t e = u16(r + VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * k);
    if (e < last) problem(where + ": piece end " + std::to_string(k) + " decreases");
    last = e;
  }
  if (last != samples)
    problem(where + ": pieces end at " + std::to_string(last) + ", the unit table says " +
            std::to_string(samples) + " samples");
  if (stride_d >= VOXDB_UNIT_RECORD_SIZE && u32(d + VOXDB_UNIT_OFF_BOUNDARY) > samples)
    problem(where + ": phone boundary " + std::to_string(u32(d + VOXDB_UNIT_OFF_BOUNDARY)) +
            " lies past its " + std::to_string(samples) + " samples");
  const std::uint8_t *e = at(VOXDB_SECTION_E) + 2 * std::size_t{id} * stride_e;
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < VOXDB_PHONE_TEXTS; ++t)
      if (u32(e + side * stride_e + VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * t) >=
          pool_size) {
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
      std::size_t before = problems->size();
      std::uint32_t stream = head + VOXDB_VORBIS_COUNT_BYTES;
      std::uint64_t walked =
          packets(id, r + stream, size - stream, VOXDB_VORBIS_LENGTH_BYTES, 0, last);
      if (problems->size() == before && walked != u32(r + head))
        problem(where + ": the record counts " + std::to_string(u32(r + head)) +
                " Vorbis packets, not the packets it holds");
      break;
    }
    default: {
      if (size != head + VOXDB_FILE_FIELDS_BYTES) {
        problem(where + ": record of " + std::to_string(size) + " bytes, not " +
                std::to_string(head + VOXDB_FILE_FIELDS_BYTES));
        break;
      }
      const std::uint8_t *fields = r + head;
      std::uint32_t skip = u16(fields + VOXDB_FILE_OFF_SKIP);
      std::uint32_t pay = u32(fields + VOXDB_FILE_OFF_PAYLOAD);
      std::uint32_t n = u32(fields + VOXDB_FILE_OFF_PAYLOAD_SIZE);
      if (std::uint64_t{pay} + n > b.size()) {
        problem(where + ": payload " + std::to_string(pay) + "+" + std::to_string(n) +
                " runs past the end of the file");
        break;
      }
      packets(id, b.data() + pay, n,
              codec == VOXDB_SILK_SCRAMBLED ? VOXDB_SILK_LENGTH_BYTES : VOXDB_VORBIS12_LENGTH_BYTES,
              skip, last);
    }
  }
}

}  // namespace

bool voxdb_check(const std::vector<std::uint8_t> &file, std::FILE *listing,
                 std::vector<std::string> *problems) {
  std::size_t before = problems->size();
  Checker c{file, problems, listing};
  if (c.header() && c.tables()) {
    c.index();
    c.setup();
    for (std::uint32_t id = 0; id < c.units; ++id) c.unit(id);
  }
  return problems->size() == before;
}

bool voxdb_check_file(const std::string &path, std::FILE *listing,
                      std::vector<std::string> *problems) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    problems->push_back("cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    problems->push_back("cannot read " + path);
    return false;
  }
  return voxdb_check(bytes, listing, problems);
}
