/*
** The database writer seen through the plug-in's public ABI: databases of
** every codec kind register, and the host reads back units, pieces,
** samples, phone records and join frames. Also the tools' checked
** write-then-rename.
*/
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/tools/builder_fixture.h"
#include "tools/output_file.h"
#include "tools/voxdb_check.h"

namespace voxdb_test {
namespace {

/* Units in no particular order: two of one diphone, a zero-length piece, a
** unit without pieces, a one-piece unit and one of the largest length. */
std::vector<VoxdbUnit> mixed_units() {
  return {
      make_unit("s", "ah", test_signal(1200, 220, 1700, 1), {500, 1200}),
      make_unit("ah", "b", test_signal(700, 180, 900, 2), {300, 300, 700}),
      make_unit("s", "ah", test_signal(900, 240, 2100, 3), {450, 900}),
      make_unit("pau", "s", test_signal(3000, 300, 1300, 4), {1000, 2000, 3000}),
      make_unit("b", "pau", {}, {}),
      make_unit("ah", "s", test_signal(600, 200, 800, 5), {600}),
      make_unit("aa", "aa", test_signal(65535, 150, 1100, 6), {30000, 65535}),
  };
}

struct RoundTripCase {
  const char *name;
  std::int32_t codec;
  bool exact;          /* samples must come back unchanged */
  int silk_frame = 100, silk_frames = 5, silk_lead_in = 0;
};

/* Test names show the case, not its bytes. */
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class VoxdbWriterRoundTrip : public PluginFixture,
                             public testing::WithParamInterface<RoundTripCase> {};

/* Every unit decodes through the plug-in to its pieces: as many frames as
** ends, the ends as times, the exact length; the samples themselves for
** the lossless kinds and close to the source for Vorbis. */
TEST_P(VoxdbWriterRoundTrip, UnitsComeBackThroughThePlugin) {
  const RoundTripCase &c = GetParam();
  ScratchDir dir;
  std::vector<VoxdbUnit> units = mixed_units();
  VoxdbOptions o;
  o.codec = c.codec;
  o.silk_frame_samples = c.silk_frame;
  o.silk_frames_per_packet = c.silk_frames;
  o.silk_lead_in = static_cast<std::uint16_t>(c.silk_lead_in);
  VoxdbBuildInfo info;
  std::string error, path = dir.path("db");
  ASSERT_TRUE(voxdb_write_file(path, units, o, &info, &error)) << error;
  EXPECT_EQ(info.diphone_count, 6u);
  if (c.codec == VOXDB_VORBIS_SCRAMBLED) {
    EXPECT_LE(info.max_packet, 255u);
  }

  Voice *voice = Register(path);
  ASSERT_NE(voice, nullptr);
  const DiphoneDb *db = DiphoneDbOf(voice);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->index_count, 6u);
  UnitTables t;
  char why[200];
  ASSERT_EQ(unit_tables_open(db, &t, why, sizeof why), 1) << why;
  UnitAudioReader *reader = unit_reader_open(db);
  ASSERT_NE(reader, nullptr);

  double worst_snr = 1000;
  std::uint32_t previous_of_s_ah = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const VoxdbUnit &u = units[i];
    SCOPED_TRACE(u.left + "-" + u.right + " input " + std::to_string(i));
    std::int32_t k = unit_tables_find_diphone(&t, (u.left + "-" + u.right).c_str());
    ASSERT_GE(k, 0);
    std::uint32_t first, count, id = info.unit_ids[i];
    ASSERT_EQ(unit_tables_diphone_units(&t, static_cast<std::uint32_t>(k), &first, &count), 1);
    EXPECT_GE(id, first);
    EXPECT_LT(id, first + count);
    if (u.left == "s" && u.right == "ah") { /* input order kept within a diphone */
      EXPECT_EQ(count, 2u);
      EXPECT_TRUE(i == 0 || id == previous_of_s_ah + 1);
      previous_of_s_ah = id;
    }
    Track *track = unit_reader_decode(reader, &t, id);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->num_frames, static_cast<std::int32_t>(u.ends.size()));
    for (std::size_t p = 0; p < u.ends.size(); ++p)
      EXPECT_EQ(track->times[p], static_cast<std::int32_t>(u.ends[p])) << "piece " << p;
    std::vector<std::int16_t> got = track_samples(track);
    ASSERT_EQ(got.size(), u.samples.size());
    if (c.exact) {
      EXPECT_TRUE(got == u.samples);
    } else if (u.samples.size() >= 500) {
      double snr = snr_db(u.samples, got);
      worst_snr = std::min(worst_snr, snr);
      EXPECT_GT(snr, 20.0);
    }
    host_track_free(track);
  }
  if (!c.exact) {
    std::printf("[ SNR      ] codec %d, quality %.2f: worst unit %.1f dB\n", c.codec,
                info.vorbis_quality, worst_snr);
    /* The test program links the float libvorbis; the plug-in's own
    ** Vorbis decoder is hidden inside it, so both live side by side. */
    EXPECT_NE(::dlopen("libvorbis.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
  unit_reader_free(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VoxdbWriterRoundTrip,
    testing::Values(RoundTripCase{"pcm16", VOXDB_PCM16, true},
                    RoundTripCase{"vorbis", VOXDB_VORBIS, false},
                    RoundTripCase{"vorbis_scrambled", VOXDB_VORBIS_SCRAMBLED, false},
                    RoundTripCase{"silk_5x100", VOXDB_SILK_SCRAMBLED, true},
                    RoundTripCase{"silk_1x510_lead_in", VOXDB_SILK_SCRAMBLED, true, 510, 1, 37}),
    [](const testing::TestParamInfo<RoundTripCase> &p) { return std::string(p.param.name); });

class VoxdbWriterTables : public PluginFixture {};

/* What the writer stores for a unit's phones and ends is what the host
** reads back, field by field; empty names are filled from the diphone. */
TEST_F(VoxdbWriterTables, PhoneRecordsAndJoinFramesRoundTrip) {
  ScratchDir dir;
  VoxdbUnit u = make_unit("ch", "iy", test_signal(400, 200, 700, 7), {150, 400});
  VoxdbPhone &l = u.left_phone;
  l.measure = 12.5f;
  l.far_name_1 = "aa"; l.near_name_1 = "t"; l.name = "ch"; l.near_name_2 = "iy"; l.far_name_2 = "n";
  l.label = "L*"; l.near_word_class_1 = "wp"; l.word_class = "content"; l.near_word_class_2 = "cc";
  l.endtone = "H"; l.vc = "-"; l.cvox = "-"; l.ctype = "a";
  l.pos_a_start = 1; l.pos_a_end = 2; l.pos_a_span = 3; l.match_a = 4; l.pos_b_start = 5;
  l.pos_b_end = 6; l.edge_a = 7; l.edge_b = 8; l.match_b = 9; l.match_c = 10; l.label_level = 11;
  l.match_d = 12; l.edge_c = 13; l.edge_d = 14; l.match_e = 15; l.match_f = 16; l.edge_e = 17;
  l.edge_f = 255;
  u.left_join.level = 40000;
  u.left_join.grade = -7;
  u.left_join.param_a = 65535;
  u.left_join.param_b = -32768;
  u.left_join.param_c = 3;
  for (int k = 0; k < 16; ++k) u.left_join.coeffs[k] = static_cast<std::uint8_t>(k * 17);
  u.right_join = voxdb_measure_join(u.samples.data(), u.samples.size(), 1);
  std::string error, path = dir.path("db");
  ASSERT_TRUE(voxdb_write_file(path, {u}, VoxdbOptions{}, nullptr, &error)) << error;

  Voice *voice = Register(path);
  ASSERT_NE(voice, nullptr);
  UnitTables t;
  ASSERT_EQ(unit_tables_open(DiphoneDbOf(voice), &t, nullptr, 0), 1);
  PhoneContext left, right;
  ASSERT_EQ(unit_tables_phones(&t, 0, &left, &right), 1);
  EXPECT_EQ(left.measure, 12.5f);
  const char *texts[] = {left.far_name_1, left.near_name_1, left.name, left.near_name_2,
                         left.far_name_2, left.label, left.near_word_class_1, left.word_class,
                         left.near_word_class_2, left.endtone, left.vc, left.cvox, left.ctype};
  const char *want[] = {"aa", "t", "ch", "iy", "n", "L*", "wp", "content", "cc", "H", "-", "-", "a"};
  for (int k = 0; k < 13; ++k) EXPECT_STREQ(texts[k], want[k]) << "text " << k;
  const std::uint8_t bytes[] = {left.pos_a_start, left.pos_a_end, left.pos_a_span, left.match_a,
                                left.pos_b_start, left.pos_b_end, left.edge_a, left.edge_b,
                                left.match_b, left.match_c, left.label_level, left.match_d,
                                left.edge_c, left.edge_d, left.match_e, left.match_f,
                                left.edge_e, left.edge_f};
  for (int k = 0; k < 17; ++k) EXPECT_EQ(bytes[k], k + 1) << "byte " << k;
  EXPECT_EQ(bytes[17], 255);
  /* The right phone was left empty: its name and preceding neighbour come
  ** from the diphone, every other text is empty. */
  EXPECT_STREQ(right.name, "iy");
  EXPECT_STREQ(right.near_name_1, "ch");
  EXPECT_STREQ(right.near_name_2, "");
  EXPECT_STREQ(right.ctype, "");

  JoinFrame start, end;
  ASSERT_EQ(unit_tables_joins(&t, 0, &start, &end), 1);
  EXPECT_EQ(std::memcmp(&start, &u.left_join, sizeof start), 0);
  EXPECT_EQ(std::memcmp(&end, &u.right_join, sizeof end), 0);
  EXPECT_GT(end.level, 0);

  const std::uint8_t *record;
  std::uint32_t size, samples, diphone;
  ASSERT_EQ(unit_tables_audio(&t, 0, &record, &size, &samples, &diphone), 1);
  EXPECT_EQ(size, 2u + 2 * 2 + 2 * 400);
  EXPECT_EQ(samples, 400u);
  EXPECT_EQ(diphone, 0u);
  EXPECT_EQ(unit_tables_audio(&t, 1, &record, &size, nullptr, nullptr), 0);
  EXPECT_EQ(unit_tables_phones(&t, 1, &left, nullptr), 0);
  EXPECT_EQ(unit_tables_diphone_units(&t, 1, &samples, &size), 0);
  EXPECT_EQ(unit_tables_find_diphone(&t, "ch-i"), -1);
  EXPECT_EQ(unit_tables_find_diphone(&t, "ch-iyy"), -1);
  EXPECT_EQ(unit_tables_find_diphone(&t, "ch-iy"), 0);
}

std::uint32_t get32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

/* The database with 16-byte unit records, as the first databases had them:
** each record loses its boundary and the sections after D move down. Raw
** audio only, whose records hold no file offsets. */
std::vector<std::uint8_t> with_first_unit_records(const std::vector<std::uint8_t> &b) {
  constexpr std::size_t kA = 48, kD = 72;
  std::uint32_t a = get32(b, kA), d = get32(b, kD), d_size = get32(b, kD + 4);
  std::uint32_t units = get32(b, a + 8);
  std::vector<std::uint8_t> out(b.begin(), b.begin() + d);
  for (std::uint32_t u = 0; u < units; ++u)
    out.insert(out.end(), b.begin() + d + 20 * u, b.begin() + d + 20 * u + 16);
  out.insert(out.end(), b.begin() + d + d_size, b.end());
  for (std::size_t pair = 48; pair < 104; pair += 8)
    if (get32(out, pair) > d) put32(out, pair, get32(out, pair) - 4 * units);
  put32(out, kD + 4, 16 * units);
  put32(out, a + 16, 16); /* the unit stride */
  return out;
}

/* The phone boundary comes back as given, or at half the length when the
** unit gave none; a database of 16-byte unit records reads as half the
** length for every unit. */
TEST_F(VoxdbWriterTables, PhoneBoundaryAsGivenOrHalfTheLength) {
  struct Case {
    const char *name;
    std::size_t samples;
    std::int32_t boundary;
    std::uint32_t want, want_first; /* read back; read from 16-byte records */
  };
  const Case cases[] = {
      {"given", 400, 150, 150, 200},
      {"at_the_start", 400, 0, 0, 200},
      {"at_the_end", 401, 401, 401, 200},
      {"not_given_even", 400, -1, 200, 200},
      {"not_given_odd", 401, -1, 200, 200},
      {"empty_unit", 0, -1, 0, 0},
  };
  std::vector<VoxdbUnit> units;
  for (const Case &c : cases) {
    /* One diphone per case, so unit ids follow the cases' order. */
    std::string left = std::string("p") + static_cast<char>('a' + (&c - cases));
    units.push_back(make_unit(left, "b", test_signal(c.samples, 200, 700, 3),
                              c.samples > 0 ? std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.samples)}
                                            : std::vector<std::uint32_t>{}));
    units.back().boundary = c.boundary;
  }
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(voxdb_build(units, VoxdbOptions{}, &file, nullptr, &error)) << error;
  std::vector<std::uint8_t> first = with_first_unit_records(file);
  std::vector<std::string> problems;
  EXPECT_TRUE(voxdb_check(file, nullptr, &problems)) << (problems.empty() ? "" : problems[0]);
  EXPECT_TRUE(voxdb_check(first, nullptr, &problems)) << (problems.empty() ? "" : problems[0]);

  ScratchDir dir;
  for (int old = 0; old < 2; ++old) {
    SCOPED_TRACE(old ? "16-byte unit records" : "as written");
    std::string path = dir.path(old ? "first" : "db");
    const std::vector<std::uint8_t> &bytes = old ? first : file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Voice *voice = Register(path);
    ASSERT_NE(voice, nullptr);
    UnitTables t;
    char why[200] = "";
    ASSERT_EQ(unit_tables_open(DiphoneDbOf(voice), &t, why, sizeof why), 1) << why;
    EXPECT_EQ(t.unit_stride, old ? 16u : 20u);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      std::uint32_t boundary = 12345;
      ASSERT_EQ(unit_tables_boundary(&t, static_cast<std::uint32_t>(k), &boundary), 1);
      EXPECT_EQ(boundary, old ? cases[k].want_first : cases[k].want) << cases[k].name;
    }
    std::uint32_t boundary;
    EXPECT_EQ(unit_tables_boundary(&t, static_cast<std::uint32_t>(std::size(cases)), &boundary), 0);
  }
}

/* The index is sorted as unsigned bytes: names that share a prefix, upper
** case before lower case, bytes above 127 last. */
TEST_F(VoxdbWriterTables, IndexSortedAsUnsignedBytes) {
  ScratchDir dir;
  std::vector<std::string> pairs[] = {{"a", "b"}, {"aa", "b"}, {"a", "bb"}, {"A", "b"},
                                      {"\xe2", "b"}, {"a", "a"}};
  std::vector<VoxdbUnit> units;
  for (auto &p : pairs) units.push_back(make_unit(p[0], p[1], test_signal(10, 100, 200, 1), {10}));
  std::string error, path = dir.path("db");
  /* Printable ASCII only: the byte 0xe2 is refused as a phone name. */
  EXPECT_FALSE(voxdb_write_file(path, units, VoxdbOptions{}, nullptr, &error));
  units.erase(units.begin() + 4);
  ASSERT_TRUE(voxdb_write_file(path, units, VoxdbOptions{}, nullptr, &error)) << error;
  Voice *voice = Register(path);
  ASSERT_NE(voice, nullptr);
  const DiphoneDb *db = DiphoneDbOf(voice);
  std::vector<std::string> names;
  for (std::uint32_t k = 0; k < db->index_count; ++k)
    names.emplace_back(reinterpret_cast<const char *>(db->index + 20 * k));
  EXPECT_EQ(names, (std::vector<std::string>{"A-b", "a-a", "a-b", "a-bb", "aa-b"}));
}

struct BadInput {
  const char *name;
  void (*spoil)(std::vector<VoxdbUnit> &, VoxdbOptions &);
  const char *message; /* part of the error */
};

/* Test names show the case, not its bytes. */
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

const BadInput kBadInputs[] = {
    {"phone_of_5_bytes", [](auto &u, auto &) { u[0].left = "abcde"; }, "unit 0 (abcde-ah): phone names"},
    {"phone_with_dash", [](auto &u, auto &) { u[1].right = "b-"; }, "phone names"},
    {"empty_phone", [](auto &u, auto &) { u[0].right = ""; }, "phone names"},
    {"ends_decrease", [](auto &u, auto &) { u[1].ends = {300, 200, 700}; }, "below the one before"},
    {"last_end_short", [](auto &u, auto &) { u[1].ends = {300}; }, "last piece ends at 300, the unit has 700"},
    {"no_ends", [](auto &u, auto &) { u[1].ends.clear(); }, "no piece ends"},
    {"too_long", [](auto &u, auto &) { u[0].samples.resize(65536); u[0].ends = {65536}; }, "at most 65535"},
    {"nul_in_text", [](auto &u, auto &) { u[0].right_phone.word_class = std::string("a\0b", 3); }, "NUL"},
    {"boundary_past_end", [](auto &u, auto &) { u[1].boundary = 701; }, "unit 1 (ah-b): phone boundary 701 lies outside its 700 samples"},
    {"boundary_negative", [](auto &u, auto &) { u[0].boundary = -2; }, "phone boundary -2"},
    {"no_units", [](auto &u, auto &) { u.clear(); }, "no units"},
    {"codec_3", [](auto &, auto &o) { o.codec = 3; }, "codec kind 3"},
    {"rate_7999", [](auto &, auto &o) { o.sample_rate = 7999; }, "sample rate 7999"},
    {"name_32_bytes", [](auto &, auto &o) { o.name = std::string(32, 'x'); }, "database name"},
    {"quality_1_5", [](auto &, auto &o) { o.codec = VOXDB_VORBIS; o.vorbis_quality = 1.5f; }, "quality"},
    {"silk_packet_too_big", [](auto &, auto &o) { o.codec = VOXDB_SILK_SCRAMBLED; o.silk_frame_samples = 200; }, "exceed 1024"},
    {"silk_frame_too_long", [](auto &, auto &o) { o.codec = VOXDB_SILK_SCRAMBLED; o.silk_frames_per_packet = 1; o.silk_frame_samples = 4801; }, "exceed 1024"},
};

class VoxdbWriterErrors : public testing::TestWithParam<BadInput> {};

TEST_P(VoxdbWriterErrors, RefusedWithAClearMessage) {
  std::vector<VoxdbUnit> units = {make_unit("s", "ah", test_signal(500, 200, 900, 1), {200, 500}),
                                  make_unit("ah", "b", test_signal(700, 200, 900, 2), {300, 300, 700})};
  VoxdbOptions o;
  GetParam().spoil(units, o);
  std::vector<std::uint8_t> file;
  std::string error;
  EXPECT_FALSE(voxdb_build(units, o, &file, nullptr, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, VoxdbWriterErrors, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput> &p) { return std::string(p.param.name); });

/* Kind 12 keeps packet lengths in one byte: a quality whose packets do not
** fit is refused naming the unit; the default ladder finds one that fits. */
TEST(VoxdbWriterVorbis, ScrambledPacketsFitOneByteLengths) {
  std::vector<std::int16_t> noise(30000);
  std::uint32_t state = 99;
  for (auto &s : noise) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<std::int16_t>(state >> 16);
  }
  std::vector<VoxdbUnit> units = {make_unit("s", "s", noise, {30000})};
  VoxdbOptions o;
  o.codec = VOXDB_VORBIS_SCRAMBLED;
  o.sample_rate = 48000;
  o.vorbis_quality = 1.0f;
  std::vector<std::uint8_t> file;
  VoxdbBuildInfo info;
  std::string error;
  EXPECT_FALSE(voxdb_build(units, o, &file, &info, &error));
  EXPECT_NE(error.find("unit 0 (s-s): a Vorbis packet of"), std::string::npos) << error;
  EXPECT_NE(error.find("exceeds 255 bytes"), std::string::npos) << error;

  o.vorbis_quality = -2.0f;
  ASSERT_TRUE(voxdb_build(units, o, &file, &info, &error)) << error;
  EXPECT_LE(info.max_packet, 255u);
  EXPECT_LT(info.vorbis_quality, 1.0f);
}

/* Scrambling is its own inverse and keys the first four bytes with the
** checksum, least significant byte first; a 6-byte block keeps its last two
** bytes and uses them as key bytes 4 and 5. */
TEST(VoxdbWriterScramble, KeyFromChecksumAndTail) {
  std::uint8_t block[6] = {0, 0, 0, 0, 0xAA, 0x55};
  voxdb_scramble(block, 6, 0x04030201u);
  const std::uint8_t want[6] = {1, 2, 3, 4, 0xAA, 0x55};
  EXPECT_EQ(std::memcmp(block, want, 6), 0);
  std::uint8_t nine[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0x77};
  voxdb_scramble(nine, 9, 0x04030201u);
  const std::uint8_t want9[9] = {1, 2, 3, 4, 0x77, 0, 0, 0, 0x77};
  EXPECT_EQ(std::memcmp(nine, want9, 9), 0);
  voxdb_scramble(nine, 9, 0x04030201u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(nine[i], 0) << i;
}

/* The tools' write-then-rename: what may stand at the output path, what
** is left there after, and that nothing else is left in its folder. */
TEST(OutputFile, ReplacesOnlyRegularFiles) {
  struct Case {
    const char *name;
    bool (*make)(const std::string &path); /* what stands at the path before */
    bool written;
    const char *says; /* in the error when refused */
  };
  const Case cases[] = {
      {"nothing there", [](const std::string &) { return true; }, true, nullptr},
      {"a regular file", [](const std::string &p) { return bool(std::ofstream(p) << "old"); }, true,
       nullptr},
      {"a symlink to a regular file",
       [](const std::string &p) {
         return bool(std::ofstream(p + ".target") << "old") && symlink((p + ".target").c_str(), p.c_str()) == 0;
       },
       true, nullptr},
      {"a dangling symlink",
       [](const std::string &p) { return symlink((p + ".none").c_str(), p.c_str()) == 0; }, true, nullptr},
      {"a FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600) == 0; }, false,
       "is a FIFO, not a regular file: refusing to replace it"},
      {"a directory", [](const std::string &p) { return mkdir(p.c_str(), 0700) == 0; }, false,
       "is a directory, not a regular file"},
      /* The device is reached only through a link of our own, never replaced. */
      {"a symlink to a device",
       [](const std::string &p) { return symlink("/dev/null", p.c_str()) == 0; }, false,
       "is a character device, not a regular file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string path = dir.path("out");
    ASSERT_TRUE(c.make(path));
    struct stat before{};
    bool existed = lstat(path.c_str(), &before) == 0;
    std::string error;
    EXPECT_EQ(output_file_write(path, "new\n", 4, &error), c.written) << error;
    if (c.written) {
      EXPECT_EQ(read_file(path), "new\n");
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      struct stat after{};
      EXPECT_EQ(lstat(path.c_str(), &after) == 0, existed);
      if (existed) {
        EXPECT_EQ(after.st_mode, before.st_mode); /* the same kind of file, untouched */
      }
    }
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  ScratchDir dir;
  std::string error;
  EXPECT_FALSE(output_file_write(dir.path("none/out"), "x", 1, &error));
  EXPECT_NE(error.find("cannot create " + dir.path("none/out")), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace voxdb_test
