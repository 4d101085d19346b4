/*
** The reference host's unit reader on tables it must not trust: a database
** the plug-in loads (it does not read the host's tables) but whose tables
** are damaged is refused before any unit is touched.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/tools/builder_fixture.h"

namespace voxdb_test {
namespace {

std::uint32_t get32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

struct TableDamage {
  const char *name;
  void (*spoil)(std::vector<std::uint8_t> &);
  const char *message;
};

/* Test names show the case, not its bytes. */
void PrintTo(const TableDamage &c, std::ostream *os) { *os << c.name; }

/* Offsets of the header's section pairs. */
constexpr int kA = 48, kIndex = 64, kD = 72, kE = 80;

const TableDamage kTableDamages[] = {
    {"magic", [](auto &b) { b[get32(b, kA)] = 'Z'; }, "section A holds no unit tables"},
    {"a_too_small", [](auto &b) { put32(b, kA + 4, 47); }, "section A holds no unit tables"},
    {"version", [](auto &b) { b[get32(b, kA) + 4] = 7; }, "another version"},
    {"unit_count", [](auto &b) { b[get32(b, kA) + 8] = 3; }, "disagree with the unit count"},
    {"phone_stride", [](auto &b) { b[get32(b, kA) + 20] = 79; }, "records too small"},
    {"pool_outside_a", [](auto &b) { put32(b, get32(b, kA) + 32, 1u << 20); }, "string pool"},
    {"pool_unterminated", [](auto &b) { b[get32(b, kA) + get32(b, kA + 4) - 1] = 'x'; }, "string pool"},
    {"diphone_count", [](auto &b) { b[get32(b, kA) + 12] = 1; }, "diphone count"},
    {"index_run", [](auto &b) { put32(b, get32(b, kIndex) + 20 + 10, 0xFFFFFFF0u); }, "past the unit table"},
    {"record_outside_g", [](auto &b) { put32(b, get32(b, kD) + 20 + 4, 1u << 30); }, "outside section G"},
    {"unit_stride", [](auto &b) { b[get32(b, kA) + 16] = 15; }, "records too small"},
    {"boundary_past_end", [](auto &b) { put32(b, get32(b, kD) + 20 + 16, 201); }, "phone boundary lies past its end"},
    {"text_outside_pool", [](auto &b) { put32(b, get32(b, kE) + 80 + 4, 1u << 30); }, "outside the string pool"},
};

class UnitReader : public PluginFixture, public testing::WithParamInterface<TableDamage> {};

TEST_P(UnitReader, DamagedTablesAreRefused) {
  ScratchDir dir;
  std::vector<VoxdbUnit> units = {make_unit("aa", "b", test_signal(300, 200, 900, 1), {300}),
                                  make_unit("b", "aa", test_signal(200, 300, 700, 2), {100, 200})};
  std::vector<std::uint8_t> b;
  std::string error;
  ASSERT_TRUE(voxdb_build(units, VoxdbOptions{}, &b, nullptr, &error)) << error;
  GetParam().spoil(b);
  std::ofstream(dir.path("db"), std::ios::binary)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  Voice *voice = Register(dir.path("db"));
  ASSERT_NE(voice, nullptr); /* the plug-in itself reads none of these tables */
  UnitTables t;
  char why[200] = "";
  EXPECT_EQ(unit_tables_open(DiphoneDbOf(voice), &t, why, sizeof why), 0);
  EXPECT_NE(std::string(why).find(GetParam().message), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitReader, testing::ValuesIn(kTableDamages),
                         [](const testing::TestParamInfo<TableDamage> &p) { return std::string(p.param.name); });

class UnitReaderOpen : public PluginFixture {};

/* The reader holds its own open file of the database: with the file gone
** it cannot be made, and nothing is left behind. */
TEST_F(UnitReaderOpen, NeedsTheDatabaseFile) {
  ScratchDir dir;
  std::string error, path = dir.path("db");
  ASSERT_TRUE(voxdb_write_file(path, {make_unit("aa", "b", test_signal(300, 200, 900, 1), {300})},
                               VoxdbOptions{}, nullptr, &error))
      << error;
  Voice *voice = Register(path);
  ASSERT_NE(voice, nullptr);
  const DiphoneDb *db = DiphoneDbOf(voice);
  UnitAudioReader *reader = unit_reader_open(db);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->voxdb, db->voxdb);
  EXPECT_NE(reader->file, nullptr);
  EXPECT_EQ(reader->decoder, nullptr); /* kind 2 has no decoder */
  unit_reader_free(reader);
  unit_reader_free(nullptr);
  EXPECT_EQ(unit_reader_open(nullptr), nullptr);

  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(unit_reader_open(db), nullptr);
  UnitTables t;
  char why[100] = "";
  EXPECT_EQ(unit_tables_open(db, &t, why, sizeof why), 0);
  EXPECT_STREQ(why, "cannot open the database file");
}

/* Vorbis kinds get their decoder from codec_open and give it back through
** codec_close when the reader is released (the sanitizer build checks that
** nothing leaks); decoding runs many times on one reader. */
TEST_F(UnitReaderOpen, VorbisDecoderLivesWithTheReader) {
  for (std::int32_t codec : {VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED, VOXDB_SILK_SCRAMBLED}) {
    SCOPED_TRACE(codec);
    ScratchDir dir;
    std::vector<VoxdbUnit> units = {make_unit("aa", "b", test_signal(2000, 200, 900, 1), {1000, 2000})};
    VoxdbOptions o;
    o.codec = codec;
    std::string error, path = dir.path("db");
    ASSERT_TRUE(voxdb_write_file(path, units, o, nullptr, &error)) << error;
    Voice *voice = Register(path);
    ASSERT_NE(voice, nullptr);
    UnitTables t;
    ASSERT_EQ(unit_tables_open(DiphoneDbOf(voice), &t, nullptr, 0), 1);
    UnitAudioReader *reader = unit_reader_open(DiphoneDbOf(voice));
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(reader->decoder, nullptr);
    std::vector<std::int16_t> first;
    for (int round = 0; round < 3; ++round) {
      Track *track = unit_reader_decode(reader, &t, 0);
      ASSERT_NE(track, nullptr);
      std::vector<std::int16_t> got = track_samples(track);
      if (round == 0) first = got;
      EXPECT_TRUE(got == first) << "decoding leaves no state behind, round " << round;
      host_track_free(track);
    }
    EXPECT_EQ(unit_reader_decode(reader, &t, 1), nullptr);
    unit_reader_free(reader);
  }
}

}  // namespace
}  // namespace voxdb_test
