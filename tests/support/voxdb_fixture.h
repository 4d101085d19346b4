/*
** A small voice database made byte by byte in a test: a header, a sorted
** index of the names given, tiny host sections and kind 2 unit records.
** Every field can be changed before it is written, to make broken files.
*/
#ifndef CARADEL_TESTS_VOXDB_FIXTURE_H
#define CARADEL_TESTS_VOXDB_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct FixtureSection {
  std::uint32_t offset = 0, size = 0;
};

struct VoxDbFixture {
  std::string magic = "CDXV";
  std::string name = "vox_cy_caradel";
  bool name_unterminated = false; /* fill all 32 name bytes, no NUL */
  std::int32_t sample_rate = 22050;
  std::int32_t codec = 2;
  std::uint32_t checksum = 1794206531u;
  std::vector<std::string> diphones = {"a-b", "b-a", "pau-a"};
  /* A, setup, index, D, E, F, G; filled by layout(), then open to change. */
  FixtureSection sections[7];
  std::vector<std::uint8_t> bytes;
  std::size_t trailing = 0; /* bytes past every section (payload room) */

  enum { A, SETUP, INDEX, D, E, F, G };

  static void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  /* Lays the sections out after the header: A and D..G of 16 bytes each,
  ** the index of 20-byte records, no setup section. */
  void layout() {
    std::sort(diphones.begin(), diphones.end());
    std::uint32_t at = 104;
    auto place = [&](int s, std::uint32_t size) {
      sections[s] = {at, size};
      at += size;
    };
    place(A, 16);
    place(INDEX, static_cast<std::uint32_t>(20 * diphones.size()));
    place(D, 16);
    place(E, 16);
    place(F, 16);
    place(G, 16);
  }

  /* The file's bytes from the current fields. */
  std::vector<std::uint8_t> render() const {
    std::uint32_t end = 104;
    for (const auto &s : sections) end = std::max<std::uint32_t>(end, s.offset + s.size);
    std::vector<std::uint8_t> b(end + trailing, 0);
    std::memcpy(b.data(), magic.data(), std::min<std::size_t>(4, magic.size()));
    if (name_unterminated)
      std::memset(b.data() + 4, 'x', 32);
    else
      std::memcpy(b.data() + 4, name.data(), std::min<std::size_t>(31, name.size()));
    put32(b, 36, static_cast<std::uint32_t>(sample_rate));
    put32(b, 40, static_cast<std::uint32_t>(codec));
    put32(b, 44, checksum);
    for (int s = 0; s < 7; ++s) {
      put32(b, 48 + 8 * s, sections[s].offset);
      put32(b, 52 + 8 * s, sections[s].size);
    }
    const FixtureSection &ix = sections[INDEX];
    for (std::size_t k = 0; k < diphones.size() && ix.offset != 0; ++k)
      if (ix.offset + 20 * (k + 1) <= b.size())
        std::memcpy(b.data() + ix.offset + 20 * k, diphones[k].c_str(),
                    std::min<std::size_t>(19, diphones[k].size()));
    return b;
  }

  /* Writes the file; the first `limit` bytes only when limit is set. */
  bool write(const std::string &path, std::size_t limit = SIZE_MAX) const {
    std::vector<std::uint8_t> b = render();
    if (limit < b.size()) b.resize(limit);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
  }
};

#endif
