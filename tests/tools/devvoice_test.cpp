/*
** The development voice as the build writes it, the caradel-voxdb tool's
** commands, the checks of its info command on damaged and hostile files,
** its checked output, and the outputs it refuses to replace.
*/
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/tools/builder_fixture.h"
#include "tools/manifest.h"
#include "tools/phoneset_file.h"
#include "tools/voxdb_check.h"
#include "tools/wav_reader.h"

namespace voxdb_test {
namespace {

// Builds voice databases, with the caradel-voxdb tool or in memory, and checks that good ones
// register and decode and that bad input is refused with a message naming the fault. Most damage
// tests start from small_db, a valid two-unit database, and change bytes at places found through
// the offsets in its header; voxdb_check or the info command must then report that damage. Tests
// on the plug-in fixture register a database and compare its units with their source. The last
// part runs the identity generator on a small text, whole or with one line changed. Files are
// written to scratch folders.
const std::string kPhonesetPath = std::string(CARADEL_SOURCE_DIR) + "/data/phoneset.txt";

// The empty braces stand for the end iterator. A file that cannot be opened gives an empty vector.
// Inside this namespace the name hides the global read_file, which returns a string and is called
// as ::read_file further down.
std::vector<std::uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed when the statement ends, so a command started next sees the whole
// file.
void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Reads four bytes, lowest first, and needs all four to lie inside b. The top byte is widened to
// unsigned before the shift, since shifting it by 24 as an int could reach the sign bit.
std::uint32_t get32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The inverse of get32: the lowest byte goes first, and the four bytes must already exist.
void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

class Devvoice : public PluginFixture {};

/* The voice directory the build wrote registers; every ordered pair of the
** 47 phones has one two-piece unit whose phone records carry the phones'
** features. */
TEST_F(Devvoice, EveryPhonePairRegistersAndDecodes) {
  // The fixture keeps the voice and unregisters it when the test ends, so the tables and the
  // reader below may point into it until then.
  Voice *voice = Register(CARADEL_DEVVOICE_DIR);
  ASSERT_NE(voice, nullptr);
  const Val *rate = Setting(voice, "sample_rate");
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->atom.payload.i, 22050);
  const DiphoneDb *db = DiphoneDbOf(voice);
  ASSERT_NE(db, nullptr);
  // 47 phones on the left times 47 on the right are 2209 pairs.
  EXPECT_EQ(db->index_count, 2209u);
  UnitTables t;
  char why[200];
  ASSERT_EQ(unit_tables_open(db, &t, why, sizeof why), 1) << why;
  EXPECT_EQ(t.unit_count, 2209u);

  // The expected names and features come from the phone set file itself, not from the voice under
  // test.
  PhonesetFile phones;
  std::string error;
  ASSERT_TRUE(phoneset_load(kPhonesetPath, &phones, &error)) << error;
  ASSERT_EQ(phones.phones.size(), 47u);
  UnitAudioReader *reader = unit_reader_open(db);
  ASSERT_NE(reader, nullptr);
  int quiet_pau = 0;
  for (const PhonesetPhone &l : phones.phones)
    for (const PhonesetPhone &r : phones.phones) {
      std::string name = l.name + "-" + r.name;
      std::int32_t k = unit_tables_find_diphone(&t, name.c_str());
      // A negative index means that the name was not found, so this must hold before k is cast to
      // unsigned below.
      ASSERT_GE(k, 0) << name;
      std::uint32_t first, count;
      // Gives the diphone's run in the unit table: the index of its first unit and the number of
      // units.
      ASSERT_EQ(unit_tables_diphone_units(&t, static_cast<std::uint32_t>(k), &first, &count), 1);
      ASSERT_EQ(count, 1u) << name;
      PhoneContext left, right;
      ASSERT_EQ(unit_tables_phones(&t, first, &left, &right), 1);
      EXPECT_STREQ(left.name, l.name.c_str());
      EXPECT_STREQ(right.name, r.name.c_str());
      EXPECT_STREQ(left.vc, l.features[PH_VC].c_str()) << name;
      EXPECT_STREQ(right.cvox, r.features[PH_CVOX].c_str()) << name;
      EXPECT_STREQ(right.ctype, r.features[PH_CTYPE].c_str()) << name;
      std::uint32_t boundary = 0;
      ASSERT_EQ(unit_tables_boundary(&t, first, &boundary), 1);
      // The unit has 320 samples, so the phones meet in its middle, which is also where the first
      // piece ends.
      EXPECT_EQ(boundary, 160u) << name;
      Track *track = unit_reader_decode(reader, &t, first);
      ASSERT_NE(track, nullptr) << name;
      ASSERT_EQ(track->num_frames, 2) << name;
      // The times are running ends, not lengths: 160 and 320 mean two pieces of 160 samples each.
      EXPECT_EQ(track->times[0], 160);
      EXPECT_EQ(track->times[1], 320);
      if (name == "pau-pau") {
        int peak = 0;
        // Widened to int before abs, because -32768 has no positive counterpart in 16 bits.
        for (int i = 0; i < 160; ++i) peak = std::max(peak, std::abs(int{track->frames[0][i]}));
        quiet_pau = peak;
      }
      // A decoded track belongs to the caller and is given back in each round; the reader is used
      // again for the next pair.
      host_track_free(track);
    }
  // Silence against silence must stay nearly silent: a peak under 100 where full scale is 32767.
  EXPECT_LT(quiet_pau, 100);
  unit_reader_free(reader);
}

TEST(DevvoiceTool, InfoOnTheDevelopmentVoiceIsValid) {
  CommandResult r = run_command(tool() + " info '" + CARADEL_DEVVOICE_DB + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("2209 diphones, 2209 units"), std::string::npos);
  EXPECT_NE(r.output.find("pau-pau"), std::string::npos);
  EXPECT_NE(r.output.find("valid"), std::string::npos);
}

TEST(DevvoiceTool, InfoOnACorruptCopyFails) {
  ScratchDir dir;
  std::vector<std::uint8_t> b = read_file(CARADEL_DEVVOICE_DB);
  // Makes sure that there is something behind the 104-byte header before offsets are read from it.
  ASSERT_GT(b.size(), 104u);
  // The header field at 72 holds the offset of section D, and unit 0's entry comes first there,
  // with its record size 4 bytes in. The new size is 16777215 bytes.
  put32(b, get32(b, 72) + 4, 0xFFFFFF); /* unit 0's record size in D */
  write_file(dir.path("bad"), b);
  CommandResult r = run_command(tool() + " info '" + dir.path("bad") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("unit 0: audio record"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("invalid (1 problems)"), std::string::npos) << r.output;

  // A path with nothing behind it ends with the same exit status but another message.
  r = run_command(tool() + " info '" + dir.path("missing") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot open"), std::string::npos) << r.output;
}

/* A small database of each kind, damaged in one place: the check names the
** damage. */
struct Damage {
  // Also becomes part of the test's name, where only letters, digits and underscores are allowed.
  const char *name;
  std::int32_t codec;
  // Changes the bytes in place. It is a plain function pointer, so the lambdas in the table must
  // not capture anything.
  void (*spoil)(std::vector<std::uint8_t> &);
  // A piece of the text expected among the reported problems, not a whole message.
  const char *problem;
};

/* Test names show the case, not its bytes. */
void PrintTo(const Damage &c, std::ostream *os) { *os << c.name; }

// The header stores a section as an offset and then a length, such as 56 and 60 for the setup or
// 96 and 100 for section G. Given the position of the offset field, this returns where the section
// starts in the file.
std::size_t section(const std::vector<std::uint8_t> &b, int field) { return get32(b, field); }

// Most rows change one field and leave its neighbours alone. Unit 0's record opens section G with
// a 2-byte piece count and 2 bytes for each piece end, so its codec part starts 2 + 2 * 1 bytes
// in. "ends_vs_length" sets the single end to 0xFFFF, hence 65535 against 800. "silk_short" raises
// both the end and the unit table's length from 800 to 850, so that those two still agree and just
// the packets fall short; 0x20 + 50 stays within the low byte.
const Damage kDamages[] = {
    {"magic", 2, [](auto &b) { b[0] = 'X'; }, "magic is not CDXV"},
    {"short_header", 2, [](auto &b) { b.resize(50); }, "shorter than the 104-byte header"},
    {"name_without_nul", 2, [](auto &b) { std::memset(&b[4], 'n', 32); }, "name has no NUL"},
    {"codec_9", 2, [](auto &b) { b[40] = 9; }, "codec kind 9"},
    {"g_past_end", 2, [](auto &b) { put32(b, 100, get32(b, 100) + 1); }, "section G runs past"},
    {"d_absent", 2, [](auto &b) { put32(b, 72, 0); }, "section D is absent"},
    {"setup_missing", 8, [](auto &b) { put32(b, 56, 0); put32(b, 60, 0); }, "without a setup section"},
    {"tables_magic", 2, [](auto &b) { b[section(b, 48)] = 'X'; }, "CDXH"},
    {"tables_version", 2, [](auto &b) { b[section(b, 48) + 4] = 2; }, "table version 2"},
    {"unit_count", 2, [](auto &b) { b[section(b, 48) + 8] += 1; }, "section D holds"},
    {"index_order", 2, [](auto &b) { std::swap(b[section(b, 64)], b[section(b, 64) + 20]); }, "not above the record before it"},
    {"index_run", 2, [](auto &b) { b[section(b, 64) + 14] = 9; }, "do not continue the unit table"},
    {"piece_count", 2, [](auto &b) { b[section(b, 96)] = 0xFF; b[section(b, 96) + 1] = 0xFF; }, "piece ends run past the record"},
    {"ends_vs_length", 2, [](auto &b) { b[section(b, 96) + 2] = 0xFF; b[section(b, 96) + 3] = 0xFF; }, "pieces end at 65535, the unit table says 800"},
    {"text_outside_pool", 2, [](auto &b) { put32(b, section(b, 80) + 12, 99999); }, "outside the string pool"},
    {"boundary_past_end", 2, [](auto &b) { put32(b, section(b, 72) + 16, 801); }, "unit 0: phone boundary 801 lies past its 800 samples"},
    {"unit_stride", 2, [](auto &b) { b[section(b, 48) + 16] = 12; }, "below 16, 80, 32"},
    {"vorbis_packet_length", 8, [](auto &b) { std::size_t r = section(b, 96); b[r + 2 + 2 * 1 + 4] = 0xFF; b[r + 2 + 2 * 1 + 5] = 0xFF; }, "runs past the audio"},
    {"vorbis_setup", 12, [](auto &b) { b[section(b, 56) + 3] ^= 0x10; }, "not a Vorbis header packet"},
    {"payload_past_end", 12, [](auto &b) { std::size_t r = section(b, 96); put32(b, r + 2 + 2 * 1 + 2, 0x7FFFFFFF); }, "runs past the end of the file"},
    {"silk_frames", 14, [](auto &b) { std::size_t r = section(b, 96); b[get32(b, r + 2 + 2 * 1 + 2) + 2] ^= 0x40; }, "SILK packet of"},
    {"silk_short", 14, [](auto &b) { std::size_t r = section(b, 96); b[r + 2] += 50; b[section(b, 72) + 8] += 50; }, "the unit needs"},
};

/* Two one-piece units of 800 and 900 samples, aa-b (unit 0) and b-aa. */
std::vector<std::uint8_t> small_db(std::int32_t codec) {
  // The numbers in braces are the running piece ends; the single one must equal the length of the
  // signal. The damage table relies on unit 0 having one piece and 800 samples.
  std::vector<VoxdbUnit> units = {make_unit("aa", "b", test_signal(800, 200, 900, 1), {800}),
                                  make_unit("b", "aa", test_signal(900, 300, 700, 2), {900})};
  VoxdbOptions o;
  o.codec = codec;
  std::vector<std::uint8_t> b;
  std::string error;
  // An ASSERT cannot stand in a function that returns a value, so a failure is recorded here and
  // the damage test checks for an empty result before it touches any byte.
  EXPECT_TRUE(voxdb_build(units, o, &b, nullptr, &error)) << error;
  return b;
}

// Empty on purpose: it ties the suite's name to its parameter type.
class DevvoiceCheck : public testing::TestWithParam<Damage> {};

TEST_P(DevvoiceCheck, DamageIsNamed) {
  const Damage &d = GetParam();
  std::vector<std::uint8_t> b = small_db(d.codec);
  ASSERT_FALSE(b.empty());
  std::vector<std::string> problems;
  // The database must pass before it is damaged, otherwise the failure below would prove nothing.
  // problems[0] is read only when this check fails, as the message is not evaluated on success.
  ASSERT_TRUE(voxdb_check(b, nullptr, &problems)) << problems[0];
  d.spoil(b);
  EXPECT_FALSE(voxdb_check(b, nullptr, &problems));
  // One changed byte can upset several checks, so the messages are joined and the expected one may
  // be anywhere among them.
  std::string all;
  for (const auto &p : problems) all += p + "\n";
  EXPECT_NE(all.find(d.problem), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, DevvoiceCheck, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage> &p) { return std::string(p.param.name); });

// Lowest byte first, like get32.
std::uint32_t get16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

/* Where unit 0's audio record lies, and where its codec's part begins. */
std::size_t unit0_record(const std::vector<std::uint8_t> &b) {
  // The first field of unit 0's entry in section D is the record's offset within section G, so the
  // start of G is added to it.
  return section(b, 96) + get32(b, section(b, 72));
}
std::size_t unit0_codec_part(const std::vector<std::uint8_t> &b) {
  // Skips the 2-byte piece count and the piece ends, 2 bytes each: with one piece the codec's part
  // begins 4 bytes into the record.
  return unit0_record(b) + 2 + 2 * get16(b, unit0_record(b));
}

/* Sets the header-packet bit of each of unit 0's kind 8 packets: every
** length still fits, but no decoder takes them for audio. */
void spoil_vorbis_packets(std::vector<std::uint8_t> &b) {
  // The second field of the entry in section D is the record's size, which bounds the walk.
  std::size_t end = unit0_record(b) + get32(b, section(b, 72) + 4);
  // The packets begin 4 bytes into the codec's part. Each is a 2-byte length and then its bytes,
  // so the step is 2 plus the length; at + 2 <= end makes sure that the length itself can be read.
  for (std::size_t at = unit0_codec_part(b) + 4; at + 2 <= end; at += 2 + get16(b, at))
    if (get16(b, at) > 0) b[at + 2] |= 1;
}

/* The same for unit 0's kind 12 packets, unscrambled and scrambled again. */
void spoil_scrambled_packets(std::vector<std::uint8_t> &b) {
  std::size_t fields = unit0_codec_part(b);
  // In this kind the packets lie outside the record. Its fields give their offset, counted from
  // the start of the file, and their total size.
  std::size_t at = get32(b, fields + 2), end = at + get32(b, fields + 6);
  // Here the length in front of a packet takes a single byte.
  for (; at < end; at += 1 + b[at]) {
    std::size_t n = b[at];
    // An empty packet has no first byte to change; writing there would hit the next packet's
    // length.
    if (n == 0) continue;
    // The same call with the same value from the header, at offset 44, is used in both directions.
    // The bit has to be set between the two, on the plain bytes, for the decoder to see it.
    voxdb_scramble(&b[at + 1], n, get32(b, 44));
    b[at + 1] |= 1;
    voxdb_scramble(&b[at + 1], n, get32(b, 44));
  }
}

/* caradel-voxdb info on hostile files: what stands at the path, the exit
** status, and what it says. A file whose layout is sound is decoded with
** the plug-in's codecs before it is called valid. */
TEST(DevvoiceTool, InfoOnHostileFiles) {
  ScratchDir dir;
  const std::string good = dir.path("good");
  // The intact file that the symlink case points to; it must exist before the cases run.
  write_file(good, small_db(VOXDB_PCM16));
  struct Case {
    const char *name;
    // Puts something at the path and tells whether that worked. A std::function, because some of
    // these lambdas capture.
    std::function<bool(const std::string &path)> make;
    int status;
    // For a case that fails this follows directly on the path in the output, which is why those
    // texts start with a colon.
    const char *says;
  };
  auto spoiled = [](std::int32_t codec, void (*spoil)(std::vector<std::uint8_t> &)) {
    // Captures by value, since the parameters of the outer lambda are gone by the time the case
    // runs.
    return [codec, spoil](const std::string &path) {
      std::vector<std::uint8_t> b = small_db(codec);
      spoil(b);
      write_file(path, b);
      return true;
    };
  };
  const Case cases[] = {
      {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600) == 0; }, 1,
       ": not a regular file"},
      {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0700) == 0; }, 1,
       ": not a regular file"},
      {"symlink to a device",
       [](const std::string &p) { return symlink("/dev/zero", p.c_str()) == 0; }, 1,
       ": not a regular file"},
      {"symlink to a database",
       [&](const std::string &p) { return symlink(good.c_str(), p.c_str()) == 0; }, 0,
       "decoded      2 units\nvalid\n"},
      /* Mapped, not read: the 4 GiB hole after the database costs nothing. */
      {"4 GiB sparse",
       [&](const std::string &p) {
         // Writes a valid database first; truncate then only lengthens the file and leaves the
         // database at its start as it was.
         write_file(p, small_db(VOXDB_PCM16));
         // 4LL << 30 is 4294967296, which does not fit in 32 bits; the long long literal keeps the
         // shift from overflowing.
         return truncate(p.c_str(), 4LL << 30) == 0;
       },
       0, "file         4294967296 bytes"},
      {"setup Tremor refuses",
       spoiled(VOXDB_VORBIS, [](std::vector<std::uint8_t> &b) { b[section(b, 56) + 2 + 7] = 1; }), 1,
       ": the plug-in's codec of kind 8 cannot open the file: the Vorbis decoder refuses the "
       "setup section's header packets"},
      {"kind 8 packets that do not decode", spoiled(VOXDB_VORBIS, spoil_vorbis_packets), 1,
       ": unit 0 (aa-b): does not decode: the Vorbis decoder does not give its 800 samples"},
      {"kind 12 packets that do not decode", spoiled(VOXDB_VORBIS_SCRAMBLED, spoil_scrambled_packets),
       1, ": unit 0 (aa-b): does not decode: the Vorbis decoder refuses its packets"},
      /* The file's names reach the terminal with no control byte. */
      {"an escape in the voice name",
       spoiled(VOXDB_PCM16, [](std::vector<std::uint8_t> &b) { b[VOXDB_OFF_NAME] = 0x1B; }), 0,
       "name         \\x1B"},
  };
  /* Should a FIFO block the check, SIGALRM ends the test rather than a hang. */
  struct Deadline {
    Deadline() { alarm(60); }
    // Cancels the alarm however the test is left, also when an ASSERT returns early, so that it
    // cannot go off in a later test.
    ~Deadline() { alarm(0); }
  } deadline;
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh path for each case: mkfifo, mkdir and symlink fail where something already exists.
    std::string path = dir.path("case" + std::to_string(k++));
    ASSERT_TRUE(c.make(path));
    CommandResult r = run_command(tool() + " info '" + path + "'");
    EXPECT_EQ(r.status, c.status) << r.output;
    // A failing case must name its own file, so the path is put in front of the expected text.
    EXPECT_NE(r.output.find(c.status == 0 ? c.says : path + c.says), std::string::npos) << r.output;
    if (c.status != 0) {
      EXPECT_NE(r.output.find("invalid (1 problems)"), std::string::npos) << r.output;
    }
  }
}

/* What caradel-voxdb prints is checked to the end: a full disk or a closed
** standard output is an error, named, exit 1. */
TEST(DevvoiceTool, LostOutputIsAnError) {
  // Writing to /dev/full fails as on a full disk. Where the device is missing or not writable the
  // test is skipped instead of failing.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  write_file(dir.path("db"), small_db(VOXDB_PCM16));
  const std::string db = " '" + dir.path("db") + "'";
  // Ends with a closing quote, so "-closed" added behind it in the table joins the same shell word
  // and gives a second folder, voice-closed.
  const std::string dev = " --phones pau,aa,b -o '" + dir.path("voice") + "'";
  struct {
    const char *name;
    // ">&-" starts the tool with its standard output closed, "> /dev/full" with one that takes no
    // data.
    std::string command; /* standard error goes to the test, standard output as it says */
    const char *says;
  } const cases[] = {
      {"info to a full disk", "info" + db + " > /dev/full", "No space left on device"},
      {"info to a closed output", "info" + db + " >&-", "Bad file descriptor"},
      {"help to a full disk", "--help > /dev/full", "No space left on device"},
      {"devvoice to a full disk", "devvoice" + dev + " > /dev/full", "No space left on device"},
      {"devvoice to a closed output", "devvoice" + dev + "-closed >&-", "Bad file descriptor"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The braces keep the redirection with the tool's command, apart from whatever run_command
    // puts around it. The shell needs the space after the opening brace and the semicolon before
    // the closing one.
    CommandResult r = run_command("{ " + tool() + " " + c.command + "; }");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("caradel-voxdb: cannot write standard output: ") + c.says),
              std::string::npos)
        << r.output;
  }
  /* With its output closed the tool does nothing at all. */
  EXPECT_FALSE(std::filesystem::exists(dir.path("voice-closed")));
}

/* build and devvoice never replace what is not a regular file: a FIFO, a
** directory, or a link to a device (made here, so no real device is at
** stake) stays as it was, and nothing is left beside it. */
TEST(DevvoiceTool, OutputThatIsNoRegularFileIsRefused) {
  ScratchDir dir;
  // 200 zero bytes are 100 samples of 16 bits, matching the piece end 100 in the manifest, so the
  // input gives no reason to fail.
  std::vector<std::uint8_t> raw(200, 0);
  write_file(dir.path("a.raw"), raw);
  write_text(dir.path("m.txt"), "s-ah a.raw 100\n");
  struct {
    const char *name;
    bool (*make)(const std::string &path);
    const char *kind;
  } const targets[] = {
      {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
      {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0700) == 0; }, "a directory"},
      {"link to a device", [](const std::string &p) { return symlink("/dev/null", p.c_str()) == 0; },
       "a character device"},
  };
  int k = 0;
  // Three kinds of target for two commands: six runs, each in a folder of its own.
  for (const auto &t : targets)
    for (const char *command : {"build", "devvoice"}) {
      SCOPED_TRACE(std::string(t.name) + ", " + command);
      std::string folder = dir.make_dirs("out" + std::to_string(k++));
      std::string voice = folder + "/voice";
      // build writes to the path it is given, while devvoice takes a voice folder and writes to a
      // fixed place below it, so the obstacle has to be put there. make_dirs wants a path relative
      // to the scratch folder; the substr cuts off that folder and the slash.
      std::string path = std::string(command) == "build"
                             ? folder + "/db"
                             : dir.make_dirs(voice.substr(dir.path().size() + 1) +
                                             "/vox_cy_caradel/1794206531") +
                                   "/vox_cy_caradel22v";
      ASSERT_TRUE(t.make(path));
      struct stat before{};
      // lstat looks at the link itself. With stat the link case would describe /dev/null, and a
      // link replaced by something else could go unnoticed.
      ASSERT_EQ(lstat(path.c_str(), &before), 0);
      CommandResult r = run_command(
          tool() + (std::string(command) == "build" ? " build '" + dir.path("m.txt") + "' -o '" + path + "'"
                                                    : " devvoice --phones pau,aa -o '" + voice + "'"));
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("the output " + path + " is " + t.kind + ", not a regular file"),
                std::string::npos)
          << r.output;
      struct stat after{};
      ASSERT_EQ(lstat(path.c_str(), &after), 0);
      // The mode includes the file type, so a FIFO, folder or link turned into a regular file
      // would show here.
      EXPECT_EQ(after.st_mode, before.st_mode);
      // Looks through the folder that holds the target for a temporary file left by the refused
      // run.
      for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

/* Truncations and byte flips of a valid file never make the check read
** outside the buffer (the sanitizer build turns that into a failure). */
TEST(DevvoiceCheckRobust, TruncatedAndFlippedFilesAreSafe) {
  for (std::int32_t codec : {VOXDB_PCM16, VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED, VOXDB_SILK_SCRAMBLED}) {
    // The first unit has two pieces, ending at 300 and 700, so that records with several ends are
    // damaged too.
    std::vector<VoxdbUnit> units = {make_unit("aa", "b", test_signal(700, 200, 900, 1), {300, 700}),
                                    make_unit("s", "aa", test_signal(500, 300, 700, 2), {500})};
    VoxdbOptions o;
    o.codec = codec;
    std::vector<std::uint8_t> good;
    std::string error;
    ASSERT_TRUE(voxdb_build(units, o, &good, nullptr, &error)) << error;
    // A fixed seed for each codec makes a failing round repeatable.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(codec);
    // The step grows with the file, which keeps this to at most 97 cuts for each codec. The first
    // cut is the empty file, and cut stays below the size, so the copy is always shorter than the
    // original.
    for (std::size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97) {
      std::vector<std::uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
      std::vector<std::string> problems;
      EXPECT_FALSE(voxdb_check(b, nullptr, &problems)) << "codec " << codec << " cut " << cut;
    }
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> b = good;
      for (int k = 0; k < 4; ++k) {
        // Unsigned arithmetic wraps around here, which is well defined. Position and value are
        // both taken from the higher bits of the result.
        seed = seed * 1664525u + 1013904223u;
        // The remainder keeps the position inside the buffer. The byte written may equal the old
        // one, so a round can leave the file valid.
        b[(seed >> 8) % b.size()] = static_cast<std::uint8_t>(seed >> 24);
      }
      std::vector<std::string> problems;
      voxdb_check(b, nullptr, &problems); /* valid or not: it only must not fault */
    }
  }
}

class DevvoiceBuild : public PluginFixture {};

/* A manifest of WAV and raw files builds through the tool into a database
** the plug-in registers; samples, pieces and context come back. */
TEST_F(DevvoiceBuild, ManifestToRegisteredVoice) {
  ScratchDir dir;
  // 321 is odd on purpose: the default boundary checked below is half of it, rounded down to 160.
  std::vector<std::int16_t> a = test_signal(500, 200, 1000, 1), b = test_signal(321, 250, 900, 2);
  std::string error;
  ASSERT_TRUE(wav_write(dir.path("a.wav"), a, 22050, &error)) << error;
  std::vector<std::uint8_t> raw;
  for (std::int16_t s : b) {
    // Raw audio is written as 16-bit samples, low byte first. The cast to unsigned in the next
    // line keeps a negative sample's sign out of the shift.
    raw.push_back(static_cast<std::uint8_t>(s));
    raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  write_file(dir.path("b.raw"), raw);
  // Comment line, blank line and runs of spaces must be accepted. The first unit has two pieces,
  // fields behind the ends and a given boundary; the second leaves all of that out.
  write_text(dir.path("units.txt"),
             "# two units\n"
             "s-ah  a.wav  200 500  word_class=content endtone=L boundary=200\n"
             "\n"
             "ah-pau b.raw 321\n");
  // Each kind gets a database file of its own, because the voice of the first round stays
  // registered until the test ends.
  for (const char *codec : {"2", "14"}) {
    std::string db = dir.path(std::string("db") + codec);
    CommandResult r = run_command(tool() + " build --codec " + codec + " " + dir.path("units.txt") +
                                  " -o " + db);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 units, 2 diphones"), std::string::npos) << r.output;
    Voice *voice = Register(db);
    ASSERT_NE(voice, nullptr);
    UnitTables t;
    // No text is wanted on failure, hence the null buffer of size 0.
    ASSERT_EQ(unit_tables_open(DiphoneDbOf(voice), &t, nullptr, 0), 1);
    UnitAudioReader *reader = unit_reader_open(DiphoneDbOf(voice));
    ASSERT_NE(reader, nullptr);
    std::uint32_t first, count;
    ASSERT_EQ(unit_tables_diphone_units(&t, unit_tables_find_diphone(&t, "s-ah"), &first, &count), 1);
    Track *track = unit_reader_decode(reader, &t, first);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->num_frames, 2);
    EXPECT_TRUE(track_samples(track) == a);
    host_track_free(track);
    PhoneContext left, right;
    ASSERT_EQ(unit_tables_phones(&t, first, &left, &right), 1);
    // The manifest gives word_class and endtone for the unit without naming a side; one is looked
    // up on the left phone and the other on the right.
    EXPECT_STREQ(left.word_class, "content");
    EXPECT_STREQ(right.endtone, "L");
    // This and the next value are not in the manifest; they belong to the phones s and ah and come
    // from the phone set.
    EXPECT_STREQ(left.ctype, "f");
    EXPECT_STREQ(right.vc, "+");
    std::uint32_t boundary = 0;
    ASSERT_EQ(unit_tables_boundary(&t, first, &boundary), 1);
    EXPECT_EQ(boundary, 200u);
    ASSERT_EQ(unit_tables_diphone_units(&t, unit_tables_find_diphone(&t, "ah-pau"), &first, &count), 1);
    ASSERT_EQ(unit_tables_boundary(&t, first, &boundary), 1);
    EXPECT_EQ(boundary, 160u); /* not given: half of its 321 samples */
    track = unit_reader_decode(reader, &t, first);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track_samples(track) == b);
    host_track_free(track);
    unit_reader_free(reader);
  }
}

TEST_F(DevvoiceBuild, DevvoiceOfKind14Registers) {
  ScratchDir dir;
  CommandResult r = run_command(tool() + " devvoice --codec 14 -o " + dir.path("voice"));
  ASSERT_EQ(r.status, 0) << r.output;
  Voice *voice = Register(dir.path("voice"));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(DiphoneDbOf(voice)->index_count, 2209u);
  r = run_command(tool() + " info " + dir.path("voice/vox_cy_caradel/1794206531/vox_cy_caradel22v"));
  // Shows at most the last 2000 characters. The size is compared first because the subtraction
  // would wrap around for a shorter output.
  EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
}

struct BadManifest {
  // The name also goes into the test's name, so it is limited to letters, digits and underscores.
  const char *name;
  const char *line;
  const char *message;
};

/* Test names show the case, not its bytes. */
void PrintTo(const BadManifest &c, std::ostream *os) { *os << c.name; }

// The numbers are set against a.wav's 500 samples: ends of 200 and 400 stop short, and boundary
// 501 is one past the end. The stereo row asks for 250 because 500 values in two channels make 250
// samples each, so the channel count is what is wrong with it.
const BadManifest kBadManifests[] = {
    {"no_dash", "sah a.wav 500", "is not LEFT-RIGHT"},
    {"two_dashes", "s-a-h a.wav 500", "is not LEFT-RIGHT"},
    {"unknown_phone", "qq-ah a.wav 500", "phone 'qq' is not in the phoneset"},
    {"missing_audio", "s-ah none.wav 500", "none.wav"},
    {"no_audio_field", "s-ah", "expected DIPHONE AUDIO"},
    {"audio_kind", "s-ah a.mp3 500", "neither .wav nor .raw"},
    {"end_not_number", "s-ah a.wav 5x0", "piece end '5x0'"},
    {"end_negative", "s-ah a.wav -5", "piece end '-5'"},
    {"ends_short", "s-ah a.wav 200 400", "the last piece ends at 400, a.wav holds 500"},
    {"ends_decrease", "s-ah a.wav 300 200 500", "piece ends decrease"},
    {"no_ends", "s-ah a.wav", "no piece ends"},
    {"unknown_key", "s-ah a.wav 500 colour=red", "unknown field 'colour'"},
    {"boundary_past_end", "s-ah a.wav 500 boundary=501", "boundary 501 lies past the 500 samples of a.wav"},
    {"boundary_not_number", "s-ah a.wav 500 boundary=2x", "boundary '2x' is not a number"},
    {"boundary_empty", "s-ah a.wav 500 boundary=", "boundary '' is not a number"},
    {"end_after_key", "s-ah a.wav 200 label=x 500", "after KEY=VALUE"},
    {"wav_rate", "s-ah r16k.wav 500", "at 16000 Hz, the database at 22050 Hz"},
    {"wav_stereo", "s-ah stereo.wav 250", "2 channels, need 1"},
    {"wav_truncated", "s-ah cut.wav 500", "chunk runs past the end"},
    {"raw_odd", "s-ah odd.raw 1", "odd number of bytes"},
};

class DevvoiceManifest : public testing::TestWithParam<BadManifest> {};

TEST_P(DevvoiceManifest, BadLineNamedWithFileAndLine) {
  ScratchDir dir;
  std::string error;
  PhonesetFile phones;
  ASSERT_TRUE(phoneset_load(kPhonesetPath, &phones, &error)) << error;
  std::vector<std::int16_t> s = test_signal(500, 200, 1000, 1);
  ASSERT_TRUE(wav_write(dir.path("a.wav"), s, 22050, &error));
  ASSERT_TRUE(wav_write(dir.path("r16k.wav"), s, 16000, &error));
  // The bytes of the good file are the base for two damaged ones, each wrong in a single way.
  std::vector<std::uint8_t> w = read_file(dir.path("a.wav"));
  std::vector<std::uint8_t> stereo = w;
  // Bytes 22 and 23 of a plain WAV header hold the channel count, low byte first.
  stereo[22] = 2;
  write_file(dir.path("stereo.wav"), stereo);
  // The 500 samples alone take 1000 bytes, so a file of 300 ends inside them while its header
  // still announces the full length.
  write_file(dir.path("cut.wav"), std::vector<std::uint8_t>(w.begin(), w.begin() + 300));
  // Three bytes are one sample and a half.
  write_file(dir.path("odd.raw"), {1, 2, 3});
  write_text(dir.path("m.txt"), std::string("# header\nah-s a.wav 500\n") + GetParam().line + "\n");
  std::vector<VoxdbUnit> units;
  // Called directly, not through the tool, so error holds just the reader's own message.
  EXPECT_FALSE(manifest_load(dir.path("m.txt"), phones, 22050, &units, &error));
  EXPECT_NE(error.find(dir.path("m.txt") + ":3: "), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, DevvoiceManifest, testing::ValuesIn(kBadManifests),
                         [](const testing::TestParamInfo<BadManifest> &p) { return std::string(p.param.name); });

/* Bad command lines exit 2 with the command's usage; failures exit 1. */
TEST(DevvoiceTool, CommandLines) {
  ScratchDir dir;
  // Well formed except for the phone qq, so the build that reads it gets past the command line and
  // fails with 1, not 2.
  write_text(dir.path("m.txt"), "qq-ah a.wav 1\n");
  struct {
    // A std::string because some rows contain paths of the scratch folder.
    std::string args;
    int status;
    const char *says;
  } const cases[] = {
      {"", 2, "no command"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"--help", 0, "usage: caradel-voxdb COMMAND"},
      {"build --help", 0, "usage: caradel-voxdb build"},
      {"devvoice --help", 0, "VOICE_DIR/vox_cy_caradel/1794206531/vox_cy_caradel22v"},
      {"info --help", 0, "usage: caradel-voxdb info FILE"},
      {"build " + dir.path("m.txt"), 2, "build needs -o FILE"},
      {"build -o x", 2, "build needs one MANIFEST"},
      {"build --codec 5 m -o x", 2, "--codec needs 2, 8, 12 or 14"},
      {"build --rate 99 m -o x", 2, "--rate needs"},
      {"build --quality 2 m -o x", 2, "--quality needs"},
      {"build --frob m -o x", 2, "unknown option --frob"},
      {"build " + dir.path("m.txt") + " -o " + dir.path("db"), 1, "m.txt:1: phone 'qq'"},
      {"build --phoneset " + dir.path("none") + " " + dir.path("m.txt") + " -o x", 1, "none: cannot open"},
      {"devvoice", 2, "devvoice needs -o VOICE_DIR"},
      {"info", 2, "info needs one FILE"},
  };
  for (const auto &c : cases) {
    CommandResult r = run_command(tool() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(std::ifstream(dir.path("db")).good()); /* nothing left after a failed build */
}

/* --- the identity generator --- */

/* A small identity file; line numbers count from 1. */
const char kIdentity[] =
    "# a test voice\n"            /* 1 */
    "name            vox_test\n"  /* 2 */
    "checksum        42\n"        /* 3 */
    "sample_rate     16000\n"     /* 4 */
    "language_code   cy-GB\n"     /* 5 */
    "display_name    Caradel\n"   /* 6 */
    "gender          Male\n"      /* 7 */
    "age             32\n"        /* 8 */
    "engine_version  1.6.25\n";   /* 9 */

/* The identity with line `line` replaced by text (0: text appended; an
** empty text removes the line). */
std::string identity_with(int line, const std::string &text) {
  std::string out, s = kIdentity;
  int n = 1;
  for (std::size_t at = 0; at < s.size(); ++n) {
    // Points just behind the newline. Each line of kIdentity must end in one: without it find
    // would give npos, the sum would wrap to 0 and the loop would not end.
    std::size_t end = s.find('\n', at) + 1;
    if (n != line) out += s.substr(at, end - at);
    else if (!text.empty()) out += text + "\n";
    at = end;
  }
  return line == 0 ? out + text + "\n" : out;
}

/* Runs gen_identity on data; returns its exit status, with what it printed
** in *err and what it wrote in *header. */
int run_identity(const ScratchDir &dir, const std::string &data, std::string *err,
                 std::string *header) {
  write_text(dir.path("identity.txt"), data);
  // Removes the header of an earlier run in the same folder, so that a failed run cannot pass with
  // the old one.
  std::remove(dir.path("identity.h").c_str());
  CommandResult r = run_command(std::string(CARADEL_GEN_IDENTITY) + " " + dir.path("identity.txt") +
                                " " + dir.path("identity.h"));
  *err = r.output;
  *header = ::read_file(dir.path("identity.h"));
  return r.status;
}

TEST(IdentityGenerator, ValuesBecomeConstants) {
  ScratchDir dir;
  std::string err, h;
  // The generator must succeed before the header is searched; its output is shown otherwise.
  ASSERT_EQ(run_identity(dir, kIdentity, &err, &h), 0) << err;
  for (const char *want : {"kVoiceName[] = \"vox_test\";", "kVoiceChecksum[] = \"42\";",
                           "std::uint32_t kVoiceChecksumValue = 42u;",
                           "std::int32_t kVoiceSampleRate = 16000;", "kLanguageCode[] = \"cy-GB\";",
                           "kVoiceGender[] = \"Male\";", "kVoiceAge[] = \"32\";",
                           "kEngineVersion[] = \"1.6.25\";"})
    EXPECT_NE(h.find(want), std::string::npos) << want << "\n" << h;
  /* A text runs to the end of its line and is stored in ISO-8859-14. */
  const std::string welsh = identity_with(6, "display_name  Llais \xC5\xB4yn");
  ASSERT_EQ(run_identity(dir, welsh, &err, &h), 0) << err;
  // The two bytes C5 B4 are U+0174 in UTF-8 and the single byte D0 in ISO-8859-14, written as
  // octal 320. An octal escape ends after three digits, so the letters behind it cannot be drawn
  // in.
  EXPECT_NE(h.find("kVoiceDisplayName[] = \"Llais \\320yn\";"), std::string::npos) << h;
}

TEST(IdentityGenerator, MalformedDataNamesFileAndLine) {
  struct Case {
    const char *name;
    int replace; /* the line replaced, 0 to append */
    std::string text;
    int line;    /* reported */
    const char *why;
  };
  // Several rows sit just outside a limit: a name of 32 bytes against 31, 2147483648 being exactly
  // 2^31, and rates of 7999 and 48001 around 8000..48000.
  const Case cases[] = {
      {"unknown key", 0, "colour blue", 10, "unknown key `colour'"},
      {"key without value", 7, "gender", 7, "key `gender' without a value"},
      {"key twice", 0, "age 33", 10, "key `age' given again (first on line 8)"},
      {"key missing", 9, "", 8, "no key `engine_version'"},
      {"name upper case", 2, "name Vox_test", 2, "name `Vox_test'"},
      {"name with a slash", 2, "name vox/test", 2, "name `vox/test'"},
      {"name of 32 bytes", 2, "name " + std::string(32, 'v'), 2, "not 1 to 31 bytes"},
      {"checksum with a sign", 3, "checksum -42", 3, "checksum `-42'"},
      {"checksum leading zero", 3, "checksum 042", 3, "without leading zeros"},
      {"checksum of 2^31", 3, "checksum 2147483648", 3, "below 2^31"},
      {"checksum of 11 digits", 3, "checksum 17942065310", 3, "checksum `17942065310'"},
      {"rate below 8000", 4, "sample_rate 7999", 4, "sample rate `7999'"},
      {"rate above 48000", 4, "sample_rate 48001", 4, "8000..48000"},
      {"rate in kHz", 4, "sample_rate 22k", 4, "sample rate `22k'"},
      {"text outside ISO-8859-14", 6, "display_name \xE2\x82\xAC", 6, "not in ISO-8859-14"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::string err, h;
    EXPECT_EQ(run_identity(dir, identity_with(c.replace, c.text), &err, &h), 1) << c.name;
    const std::string where = dir.path("identity.txt") + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the very start, so the message has to open with the
    // file and the line.
    EXPECT_EQ(err.rfind(where, 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
    // An empty text shows that nothing was written to the header's path.
    EXPECT_EQ(h, "") << c.name << ": no header after a failure";
  }
}

}  // namespace
}  // namespace voxdb_test
