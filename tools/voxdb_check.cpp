/*
** Checking a voice database file: every offset and length is tested against
** the buffer before it is used, and every problem becomes one line.
*/
#include "tools/voxdb_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/voxdb_writer.h"

namespace {

std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t *p) {
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

struct Section {
  const char *name;
  int field; /* header offset of its offset/size pair */
  std::uint32_t offset = 0, size = 0;
};

/* ORDER: as the header lists them. */
enum { S_A, S_SETUP, S_INDEX, S_D, S_E, S_F, S_G, S_COUNT };

struct Checker {
  const std::vector<std::uint8_t> &b;
  std::vector<std::string> *problems;
  std::FILE *out;
  Section sec[S_COUNT] = {{"A", VOXDB_HDR_A}, {"setup", VOXDB_HDR_SETUP},
                          {"index", VOXDB_HDR_INDEX}, {"D", VOXDB_HDR_D},
                          {"E", VOXDB_HDR_E}, {"F", VOXDB_HDR_F}, {"G", VOXDB_HDR_G}};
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
  if (std::memcmp(b.data(), "CDXV", 4) != 0) {
    problem("magic is not CDXV");
    return false;
  }
  const std::uint8_t *name = b.data() + VOXDB_HDR_NAME;
  bool named = std::memchr(name, 0, 32) != nullptr;
  if (!named) problem("name has no NUL within its 32 bytes");
  std::int32_t rate = static_cast<std::int32_t>(u32(b.data() + VOXDB_HDR_RATE));
  codec = static_cast<std::int32_t>(u32(b.data() + VOXDB_HDR_CODEC));
  checksum = u32(b.data() + VOXDB_HDR_CHECKSUM);
  for (Section &s : sec) {
    s.offset = u32(b.data() + s.field);
    s.size = u32(b.data() + s.field + 4);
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
    for (const Section &s : sec)
      std::fprintf(out, "             %-6s %10u %10u %10llu\n", s.name, s.offset, s.size,
                   static_cast<unsigned long long>(std::uint64_t{s.offset} + s.size));
  }
  bool ok = named;
  if (codec != VOXDB_PCM16 && codec != VOXDB_VORBIS && codec != VOXDB_VORBIS_SCRAMBLED &&
      codec != VOXDB_SILK_SCRAMBLED) {
    problem("codec kind " + std::to_string(codec) + " is none of 2, 8, 12, 14");
    ok = false;
  }
  if (rate < 8000 || rate > 48000) problem("sample rate " + std::to_string(rate) + " Hz");
  for (const Section &s : sec) {
    if (std::uint64_t{s.offset} + s.size > b.size()) {
      problem(std::string("section ") + s.name + " runs past the end of the file");
      ok = false;
    }
    /* A is always placed (offset 0 means the file's start); setup is optional. */
    if (s.offset == 0 && s.field != VOXDB_HDR_SETUP && s.field != VOXDB_HDR_A) {
      problem(std::string("section ") + s.name + " is absent (offset 0)");
      ok = false;
    }
    if (s.offset != 0 && s.offset < VOXDB_HEADER_SIZE && s.size != 0)
      problem(std::string("section ") + s.name + " overlaps the header");
  }
  bool needs_setup = codec == VOXDB_VORBIS || codec == VOXDB_VORBIS_SCRAMBLED;
  if (needs_setup && sec[S_SETUP].size == 0) {
    problem("codec kind " + std::to_string(codec) + " without a setup section");
    ok = false;
  }
  return ok;
}

bool Checker::tables() {
  const Section &a = sec[S_A];
  if (a.size < VOXDB_A_HEADER_SIZE || std::memcmp(at(S_A), kVoxdbTablesMagic, 4) != 0) {
    problem("section A does not begin with the CDXH table directory");
    return false;
  }
  const std::uint8_t *p = at(S_A);
  bool ok = true;
  if (u32(p + 4) != VOXDB_TABLES_VERSION) {
    problem("table version " + std::to_string(u32(p + 4)) + ", this tool reads version 1");
    return false;
  }
  units = u32(p + 8);
  std::uint32_t diphones = u32(p + 12);
  stride_d = u32(p + 16);
  stride_e = u32(p + 20);
  stride_f = u32(p + 24);
  pool_offset = u32(p + 28);
  pool_size = u32(p + 32);
  if (stride_d < VOXDB_UNIT_RECORD_SIZE || stride_e < VOXDB_PHONE_RECORD_SIZE ||
      stride_f < VOXDB_JOIN_RECORD_SIZE) {
    problem("table record sizes are below 16, 80, 32 bytes");
    return false;
  }
  if (std::uint64_t{pool_offset} + pool_size > a.size || pool_size == 0 ||
      p[pool_offset] != 0 || p[pool_offset + pool_size - 1] != 0) {
    problem("string pool is outside section A or not NUL-framed");
    ok = false;
  }
  if (static_cast<std::int32_t>(u32(p + 36)) != codec)
    problem("section A names codec " + std::to_string(u32(p + 36)) + ", the header " +
            std::to_string(codec));
  if (std::uint64_t{units} * stride_d != sec[S_D].size) {
    problem("section D holds " + std::to_string(sec[S_D].size) + " bytes, not " +
            std::to_string(units) + " unit records");
    ok = false;
  }
  if (2 * std::uint64_t{units} * stride_e != sec[S_E].size) {
    problem("section E does not hold two phone records per unit");
    ok = false;
  }
  if (2 * std::uint64_t{units} * stride_f != sec[S_F].size) {
    problem("section F does not hold two join frames per unit");
    ok = false;
  }
  if (sec[S_INDEX].size % VOXDB_INDEX_RECORD_SIZE != 0)
    problem("index size is not a multiple of 20");
  if (diphones != sec[S_INDEX].size / VOXDB_INDEX_RECORD_SIZE) {
    problem("section A counts " + std::to_string(diphones) + " diphones, the index holds " +
            std::to_string(sec[S_INDEX].size / VOXDB_INDEX_RECORD_SIZE));
    ok = false;
  }
  return ok;
}

void Checker::index() {
  std::uint32_t n = sec[S_INDEX].size / VOXDB_INDEX_RECORD_SIZE;
  std::uint64_t next_unit = 0;
  std::string previous;
  if (out != nullptr) std::fprintf(out, "index        %u diphones, %u units\n", n, units);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t *r = at(S_INDEX) + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE;
    const void *nul = std::memchr(r, 0, VOXDB_INDEX_NAME_BYTES);
    std::string name(reinterpret_cast<const char *>(r),
                     nul != nullptr ? static_cast<const std::uint8_t *>(nul) - r : 10);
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
      for (std::uint32_t u = first; u < first + count; ++u)
        if (u32(at(S_D) + std::size_t{u} * stride_d + 12) != k)
          problem("unit " + std::to_string(u) + ": names diphone " +
                  std::to_string(u32(at(S_D) + std::size_t{u} * stride_d + 12)) + ", not " +
                  std::to_string(k));
    next_unit = std::uint64_t{first} + count;
  }
  if (next_unit != units)
    problem("the index covers " + std::to_string(next_unit) + " of " + std::to_string(units) +
            " units");
}

void Checker::setup() {
  const Section &s = sec[S_SETUP];
  if (s.size == 0) return;
  std::vector<std::uint8_t> copy(at(S_SETUP), at(S_SETUP) + s.size);
  if (codec == VOXDB_VORBIS_SCRAMBLED) voxdb_scramble(copy.data(), copy.size(), checksum);
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    if (pos + 2 > copy.size()) {
      problem("setup section ends before header packet " + std::to_string(k + 1));
      return;
    }
    std::size_t n = u16(copy.data() + pos);
    pos += 2;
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
  const std::uint8_t *d = at(S_D) + std::size_t{id} * stride_d;
  std::uint32_t off = u32(d), size = u32(d + 4), samples = u32(d + 8);
  std::string where = "unit " + std::to_string(id);
  if (std::uint64_t{off} + size > sec[S_G].size || size < 2) {
    problem(where + ": audio record " + std::to_string(off) + "+" + std::to_string(size) +
            " is outside section G");
    return;
  }
  const std::uint8_t *r = at(S_G) + off;
  std::uint32_t count = u16(r), head = 2 + 2 * count;
  if (head > size) {
    problem(where + ": " + std::to_string(count) + " piece ends run past the record");
    return;
  }
  std::uint32_t last = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t e = u16(r + 2 + 2 * k);
    if (e < last) problem(where + ": piece end " + std::to_string(k) + " decreases");
    last = e;
  }
  if (last != samples)
    problem(where + ": pieces end at " + std::to_string(last) + ", the unit table says " +
            std::to_string(samples) + " samples");
  const std::uint8_t *e = at(S_E) + 2 * std::size_t{id} * stride_e;
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < VOXDB_PHONE_TEXTS; ++t)
      if (u32(e + side * stride_e + VOXDB_PHONE_OFF_TEXTS + 4 * t) >= pool_size) {
        problem(where + ": phone record text outside the string pool");
        side = 2;
        break;
      }
  switch (codec) {
    case VOXDB_PCM16:
      if (size != head + 2 * std::uint64_t{last})
        problem(where + ": raw record of " + std::to_string(size) + " bytes, not " +
                std::to_string(head + 2 * last));
      break;
    case VOXDB_VORBIS: {
      if (size < head + 4) {
        problem(where + ": Vorbis record shorter than its head");
        break;
      }
      std::size_t before = problems->size();
      std::uint64_t walked = packets(id, r + head + 4, size - head - 4, 2, 0, last);
      if (problems->size() == before && walked != u32(r + head))
        problem(where + ": the record counts " + std::to_string(u32(r + head)) +
                " Vorbis packets, not the packets it holds");
      break;
    }
    default: {
      if (size != head + 10) {
        problem(where + ": record of " + std::to_string(size) + " bytes, not " +
                std::to_string(head + 10));
        break;
      }
      std::uint32_t skip = u16(r + head), pay = u32(r + head + 2), n = u32(r + head + 6);
      if (std::uint64_t{pay} + n > b.size()) {
        problem(where + ": payload " + std::to_string(pay) + "+" + std::to_string(n) +
                " runs past the end of the file");
        break;
      }
      packets(id, b.data() + pay, n, codec == VOXDB_SILK_SCRAMBLED ? 2 : 1, skip, last);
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
