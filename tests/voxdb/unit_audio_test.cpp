/*
** Unit audio decoding of every codec kind: unscrambling, raw samples, the
** stand-in SILK decoder and Vorbis through Tremor, with the records, files
** and bounds a host engine hands to the codec slots.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/memory.h"
#include "tests/support/scratch_dir.h"
#include "tests/voxdb/codec_fixture.h"
#include "voxdb/silk.h"
#include "voxdb/silk_api.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"
#include "voxdb/vorbis.h"

namespace {

// Each test builds an in-memory database whose open, close and decode slots come from one codec
// kind, puts a host-style reader on it, and compares the decoded track's piece ends and samples
// with values worked out in the test. Records go in either whole or as a head that points at a
// scrambled payload in a scratch file. The database must outlive its reader, the payload file must
// exist before the reader is built, and for the SILK and Vorbis kinds the open slot has to succeed
// before a decode can. A refused unit shows as a null track, not as a crash or a partial result.
constexpr std::uint32_t kChecksum = 1794206531u;

using TrackPtr = std::unique_ptr<Track, decltype(&track_free)>;

// Ties a decoded track to track_free. A null track needs no special handling, because unique_ptr
// skips its deleter for null.
TrackPtr own(Track *t) { return TrackPtr(t, track_free); }

/* An in-memory database of one codec kind: no mapping, so a record's extent
** is the record size the test passes. */
struct TestDb {
  // Value-initialised, so the mapping and the setup section stay null and zero unless a test sets
  // them.
  VoxDb db{};
  // Owns the bytes that db.setup_data points at. A copied TestDb would still point into the first
  // one's vector, which is why copying is deleted.
  Bytes setup;

  explicit TestDb(int kind, std::int32_t rate = 22050, Bytes setup_bytes = {})
      : setup(std::move(setup_bytes)) {
    CodecSlots slots{};
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(codec_slots_for_kind(kind, &slots));
    db.codec_open = slots.open;
    db.codec_close = slots.close;
    db.codec_decode = slots.decode;
    db.sample_rate = rate;
    db.checksum = kChecksum;
    if (!setup.empty()) {
      db.setup_data = setup.data();
      db.setup_size = static_cast<std::uint32_t>(setup.size());
    }
  }
  TestDb(const TestDb &) = delete;
};

/* A host's reader on the process heap, released as the host would. */
struct Reader {
  // Zeroed on allocation, so decoder and file are null until open and fopen set them; several
  // tests depend on that. It keeps a bare pointer to the database, so tests declare the TestDb
  // first and locals are destroyed in the right order.
  UnitAudioReader *r;
  explicit Reader(VoxDb *db, const std::string &file = "") {
    r = static_cast<UnitAudioReader *>(alloc_zeroed(sizeof(UnitAudioReader)));
    r->voxdb = db;
    // The file is opened here and not in open(), so the payload has to be written before the
    // Reader is constructed. An empty name leaves the reader without a file.
    if (!file.empty()) r->file = std::fopen(file.c_str(), "rb");
  }
  ~Reader() { unit_audio_reader_free(r); }
  Reader(const Reader &) = delete;

  std::int32_t open() { return r->voxdb->codec_open(r); }
  /* Decodes a copy of the record in a block of exactly its size, so a read
  ** past it is caught by the sanitizer build. */
  TrackPtr decode(const Bytes &record, std::uint32_t record_size) {
    // The block is freed when decode returns, so the later checks on the track also show that it
    // holds no pointer into the record.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[record.size()]);
    std::memcpy(exact.get(), record.data(), record.size());
    // record_size is what the host claims and may differ from the block's real size; the bounds
    // tests pass smaller values on purpose.
    return own(r->voxdb->codec_decode(r, exact.get(), record_size));
  }
  TrackPtr decode(const Bytes &record) {
    return decode(record, static_cast<std::uint32_t>(record.size()));
  }
};

// Joins the frames back into one run of samples. A track with ends 10, 10, 25 gives 10 + 0 + 15 =
// 25 samples, the empty piece adding nothing.
std::vector<std::int16_t> samples_of(const Track *t) {
  std::vector<std::int16_t> all;
  for (std::int32_t k = 0; k < t->num_frames; ++k) {
    std::int32_t n = track_frame_length(t, k);
    all.insert(all.end(), t->frames[k], t->frames[k] + n);
  }
  return all;
}

std::vector<std::int32_t> times_of(const Track *t) {
  return std::vector<std::int32_t>(t->times, t->times + t->num_frames);
}

// Consecutive values, so a lost, repeated or shifted sample changes the comparison: ramp(3, 100)
// is 100, 101, 102.
std::vector<std::int16_t> ramp(int n, int from) {
  std::vector<std::int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(from + i);
  return v;
}

void write_file(const std::string &path, const Bytes &bytes) {
  // Replaces what the file held before. The stream closes at the end of the function, so the bytes
  // are flushed before a reader or a mapping opens the path.
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/* ------------------------------------------------------------ scrambling */

TEST(VoxdbScramble, KeyTailFollowsTheBlockLength) {
  // The first four key bytes are fixed; bytes 4..7 are rebuilt for each block from the bytes left
  // over after its last whole group of four, which themselves stay unscrambled. With 9 bytes the
  // left-over 9 becomes key byte 4, so the fifth byte turns into 5 ^ 9 = 12 while 6, 7, 8 meet
  // zero key bytes. A 1-byte block is the exception: its byte is XORed and leaves no tail.
  struct Case {
    const char *name;
    Bytes in, out;
    std::uint8_t tail[4]; /* key bytes 4..7 afterwards */
  };
  const Case cases[] = {
      {"0 bytes", {}, {}, {0, 0, 0, 0}},
      {"1 byte: no tail kept", {0x01}, {0x01 ^ 0x11}, {0, 0, 0, 0}},
      {"4 bytes: all XORed", {1, 2, 3, 4}, {1 ^ 0x11, 2 ^ 0x22, 3 ^ 0x33, 4 ^ 0x44}, {0, 0, 0, 0}},
      {"6 bytes: last 2 kept and keyed",
       {1, 2, 3, 4, 5, 6},
       {1 ^ 0x11, 2 ^ 0x22, 3 ^ 0x33, 4 ^ 0x44, 5, 6},
       {5, 6, 0, 0}},
      {"8 bytes: key bytes 4..7 zero",
       {1, 2, 3, 4, 5, 6, 7, 8},
       {1 ^ 0x11, 2 ^ 0x22, 3 ^ 0x33, 4 ^ 0x44, 5, 6, 7, 8},
       {0, 0, 0, 0}},
      {"9 bytes: the kept byte keys byte 4",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {1 ^ 0x11, 2 ^ 0x22, 3 ^ 0x33, 4 ^ 0x44, 5 ^ 9, 6, 7, 8, 9},
       {9, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    /* Stale tail bytes from an earlier block must not survive. */
    std::uint8_t key[8] = {0x11, 0x22, 0x33, 0x44, 0xee, 0xee, 0xee, 0xee};
    Bytes block = c.in;
    unscramble_block(block.data(), static_cast<std::uint32_t>(block.size()), key);
    EXPECT_EQ(block, c.out) << c.name;
    EXPECT_EQ(Bytes(key + 4, key + 8), Bytes(c.tail, c.tail + 4)) << c.name;
    // The checksum half of the key must come through unchanged, because one key can serve several
    // blocks in turn.
    EXPECT_EQ(Bytes(key, key + 4), (Bytes{0x11, 0x22, 0x33, 0x44})) << c.name;
  }
}

// This works because the left-over bytes that feed the key are stored unchanged: the second pass
// derives the same key and XOR undoes itself. Other tests rely on it when they call
// unscramble_block to scramble. Lengths 0 to 41 cover each remainder modulo four, with and without
// whole groups before it.
TEST(VoxdbScramble, ScramblingTwiceRestoresTheBlock) {
  // Fixed, and printed on failure, so a failing block can be produced again.
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  for (std::uint32_t len = 0; len <= 41; ++len) {
    Bytes plain(len);
    for (auto &b : plain) b = static_cast<std::uint8_t>(rng());
    std::uint8_t key[8];
    checksum_key(key, kChecksum);
    Bytes block = plain;
    unscramble_block(block.data(), len, key);
    unscramble_block(block.data(), len, key);
    EXPECT_EQ(block, plain) << "length " << len << ", seed " << seed;
  }
}

/* ----------------------------------------------------------------- kind 2 */

Bytes pcm_record(const std::vector<std::uint16_t> &ends, const std::vector<std::int16_t> &samples) {
  // The head carries the piece ends, and the samples follow directly as 16-bit values. The cast
  // keeps the bits of negative samples, so -12 is stored as 0xfff4.
  Bytes b = record_head(ends);
  for (std::int16_t s : samples) put_u16(b, static_cast<std::uint16_t>(s));
  return b;
}

TEST(VoxdbPcm16, PiecesBecomeFrames) {
  TestDb db(VOXDB_PCM16);
  Reader reader(&db.db);
  std::vector<std::int16_t> samples = ramp(25, -12);
  // Ends are cumulative sample positions, not lengths: 10, 10, 25 means pieces of 10, 0 and 15
  // samples. Equal neighbours are valid and make an empty frame.
  TrackPtr t = reader.decode(pcm_record({10, 10, 25}, samples));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->num_frames, 3);
  EXPECT_EQ(times_of(t.get()), (std::vector<std::int32_t>{10, 10, 25}));
  EXPECT_EQ(track_frame_length(t.get(), 0), 10);
  EXPECT_EQ(track_frame_length(t.get(), 1), 0);
  EXPECT_EQ(track_frame_length(t.get(), 2), 15);
  EXPECT_EQ(samples_of(t.get()), samples);
  // The empty second frame takes up no samples, so the third starts at index 10, which holds -2.
  EXPECT_EQ(t->frames[2][0], samples[10]);

  // A record with no pieces is valid and gives a track of zero frames, unlike the null that marks
  // a malformed record.
  TrackPtr empty = reader.decode(pcm_record({}, {}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->num_frames, 0);
}

TEST(VoxdbPcm16, MalformedRecordsGiveNull) {
  struct Case {
    const char *name;
    Bytes record;
  };
  // One byte less leaves only half of the third 2-byte end.
  Bytes ends_cut = record_head({4, 8, 12});
  ends_cut.resize(ends_cut.size() - 1);
  // Each record breaks a single rule. The decreasing ends come with the 10 samples that the first
  // end asks for, so only their order is wrong; the last record is one sample short of its end.
  const Case cases[] = {
      {"count alone, 1 byte", Bytes{0x01}},
      {"ends run past the record", ends_cut},
      {"ends decrease", pcm_record({10, 5}, ramp(10, 0))},
      {"samples run past the record", pcm_record({10}, ramp(9, 0))},
  };
  // One reader serves all the cases, so a refused record must also leave it usable for the next.
  TestDb db(VOXDB_PCM16);
  Reader reader(&db.db);
  for (const Case &c : cases) EXPECT_EQ(reader.decode(c.record), nullptr) << c.name;
}

/* A record at the very end of a real mapping: the mapping bounds it even
** when the host claims more bytes. */
TEST(VoxdbRecordBounds, TheMappingEndsTheRecord) {
  ScratchDir dir;
  std::string path = dir.path("db");
  Bytes good = pcm_record({3}, {7, 8, 9});
  Bytes cut = pcm_record({3}, {7, 8}); /* claims 3 samples, has 2 */
  // The records start at byte 100, and the cut one is placed last so that its missing third sample
  // would lie just past the end of the mapping.
  Bytes file(100, 0);
  file.insert(file.end(), good.begin(), good.end());
  file.insert(file.end(), cut.begin(), cut.end());
  write_file(path, file);
  MappedFile *map = map_file_region(path.c_str(), 0, file.size());
  ASSERT_NE(map, nullptr);

  TestDb db(VOXDB_PCM16);
  db.db.mapping = map;
  Reader reader(&db.db);
  const std::uint8_t *at_good = map->data + 100, *at_cut = at_good + good.size();
  // The host passes size 0 and the record still decodes: with a mapping, the extent runs from the
  // record to the mapping's end. Without one, a size of 0 is refused, as the kind 8 bounds test
  // shows.
  TrackPtr t = own(db.db.codec_decode(reader.r, at_good, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(samples_of(t.get()), (std::vector<std::int16_t>{7, 8, 9}));
  EXPECT_EQ(db.db.codec_decode(reader.r, at_cut, 0), nullptr);
  // A claim of 1000 bytes must not reach beyond the mapping, so the result is the same as with a
  // claim of 0.
  EXPECT_EQ(db.db.codec_decode(reader.r, at_cut, 1000), nullptr);
  // The test made the mapping and releases it itself, after the last decode that reads from it.
  unmap_file_region(map);
}

/* ---------------------------------------------------------------- kind 14 */

/* Kind 14 units whose payload lies at kOffset in a scratch file. */
class VoxdbSilk : public testing::Test {
 protected:
  // Not zero, so a decoder that ignored the record's offset would read the filler in front of the
  // payload and fail.
  static constexpr std::uint32_t kOffset = 64;

  void SetUp() override {
#ifndef CARADEL_SILK_STANDIN
    // A skip raised in SetUp also keeps the test body from running.
    GTEST_SKIP() << "these packets are in the stand-in decoder's format";
#endif
  }

  /* Writes the payload into the file and returns the unit's record. */
  Bytes Unit(const Bytes &payload, const std::vector<std::uint16_t> &ends, std::uint16_t skip) {
    Bytes file(kOffset, 0x5a);
    file.insert(file.end(), payload.begin(), payload.end());
    write_file(path_, file);
    return file_record(ends, skip, kOffset, static_cast<std::uint32_t>(payload.size()));
  }

  TrackPtr Decode(const std::vector<Bytes> &packets, const std::vector<std::uint16_t> &ends,
                  std::uint16_t skip, std::int32_t rate = 22050) {
    // The 2 is the width in bytes of the length before each packet; kind 12 uses 1. Unit writes
    // the file here, before the Reader below opens it.
    Bytes record = Unit(scrambled_payload(packets, 2, kChecksum), ends, skip);
    TestDb db(VOXDB_SILK_SCRAMBLED, rate);
    Reader reader(&db.db, path_);
    EXPECT_EQ(reader.open(), 1);
    return reader.decode(record);
  }

  ScratchDir dir_;
  // Initialised from dir_, so it has to be declared after it: members are initialised in
  // declaration order.
  std::string path_ = dir_.path("payload");
};

/* Three decoder outputs: a (3 samples) and b (4) in one packet, c (5). */
const std::vector<std::int16_t> kA = ramp(3, 100), kB = ramp(4, 200), kC = ramp(5, 300);

std::vector<Bytes> abc_packets() { return {silk_packet({kA, kB}), silk_packet({kC})}; }

std::vector<std::int16_t> abc() {
  std::vector<std::int16_t> all = kA;
  all.insert(all.end(), kB.begin(), kB.end());
  all.insert(all.end(), kC.begin(), kC.end());
  return all;
}

TEST_F(VoxdbSilk, FramesOfEveryPacketInOrder) {
  // The first end, 5, falls inside kB (3 + 2 samples), so piece ends need not match the decoder's
  // own outputs.
  Bytes record = Unit(scrambled_payload(abc_packets(), 2, kChecksum), {5, 12}, 0);
  TestDb db(VOXDB_SILK_SCRAMBLED);
  Reader reader(&db.db, path_);
  ASSERT_EQ(reader.open(), 1);
  auto *dec = static_cast<SilkDecoder *>(reader.r->decoder);
  EXPECT_EQ(dec->control.frames_per_packet, 1);
  /* Twice, the second time after a packet was left half decoded: each unit
  ** starts from a fresh decoder state. */
  for (int round = 0; round < 2; ++round) {
    TrackPtr t = reader.decode(record);
    ASSERT_NE(t, nullptr) << round;
    EXPECT_EQ(times_of(t.get()), (std::vector<std::int32_t>{5, 12}));
    EXPECT_EQ(samples_of(t.get()), abc()) << round;
    // Two frames but a single decode call, so the state still expects the second one, as the flag
    // checked below confirms. If the next unit did not reset the state, round 1 would start in the
    // middle of this packet.
    Bytes pending = silk_packet({ramp(7, 0), ramp(7, 0)});
    std::int16_t n = 0;
    ASSERT_EQ(silk_api_decode(dec->state, &dec->control, 0, pending.data(),
                              static_cast<std::int32_t>(pending.size()), dec->samples, &n),
              0);
    ASSERT_EQ(dec->control.more_internal_decoder_frames, 1);
  }
}

TEST_F(VoxdbSilk, SkipAndUnitLengthCutTheOutput) {
  struct Case {
    const char *name;
    std::uint16_t skip;
    std::uint16_t total;
    std::vector<std::int16_t> want;
  };
  std::vector<std::int16_t> all = abc();
  // Models the expected unit: n samples of the full output starting at from, with zeros where the
  // output has ended.
  auto slice = [&](int from, int n) {
    std::vector<std::int16_t> v(n, 0);
    for (int i = 0; i < n && from + i < static_cast<int>(all.size()); ++i) v[i] = all[from + i];
    return v;
  };
  // The outputs hold 12 samples. Skip 9 uses up kA and kB (7) and two samples of kC, leaving 302,
  // 303, 304. Skip 2 with 14 wanted gives 10 samples and 4 zeros. A skip of 40 gives a track of
  // zeros, not null.
  const Case cases[] = {
      {"skip = first output: starts with the second", 3, 9, slice(3, 9)},
      {"skip runs across two outputs", 9, 3, slice(9, 3)},
      {"surplus dropped", 0, 5, slice(0, 5)},
      {"missing samples stay 0", 2, 14, slice(2, 14)},
      {"skip past everything", 40, 4, slice(40, 4)},
  };
  for (const Case &c : cases) {
    TrackPtr t = Decode(abc_packets(), {c.total}, c.skip);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(samples_of(t.get()), c.want) << c.name;
  }
}

TEST_F(VoxdbSilk, ApiRate) {
  struct Case {
    std::int32_t db_rate, api_rate;
    bool decodes;
  };
  // Of these rates only 22050 is changed, to 24000; the others reach the decoder as they are. At
  // 7000 open still succeeds and the refusal comes from the decode, because the decoder takes
  // nothing below 8000.
  const Case cases[] = {
      {22050, 24000, true}, {8000, 8000, true}, {48000, 48000, true},
      {16000, 16000, true}, {7000, 7000, false}, {44100, 44100, true},
  };
  Bytes record = Unit(scrambled_payload(abc_packets(), 2, kChecksum), {12}, 0);
  for (const Case &c : cases) {
    TestDb db(VOXDB_SILK_SCRAMBLED, c.db_rate);
    Reader reader(&db.db, path_);
    ASSERT_EQ(reader.open(), 1);
    EXPECT_EQ(static_cast<SilkDecoder *>(reader.r->decoder)->control.api_sample_rate, c.api_rate)
        << c.db_rate;
    EXPECT_EQ(reader.decode(record) != nullptr, c.decodes) << c.db_rate;
  }
}

TEST_F(VoxdbSilk, BadPacketsGiveNull) {
  struct Case {
    const char *name;
    Bytes payload;
  };
  auto plain = [](const std::vector<Bytes> &p) { return scrambled_payload(p, 2, kChecksum); };
  Bytes past = plain(abc_packets());
  // The packet fills the last 13 bytes of the 36-byte payload, so this is index 22, directly in
  // front of it.
  past[past.size() - 13 - 1] = 0x7f; /* high byte of the last packet's length (13) */
  Bytes odd = plain(abc_packets());
  odd.push_back(0x01); /* a length cut in half */
  // The sizes follow from the packet format: 520 samples make 1 + 2 + 1040 = 1043 bytes and 2600
  // make 5203. In the last case the one frame claims 4 samples, but only 2 bytes, one sample,
  // follow.
  const Case cases[] = {
      {"packet of 1043 bytes: above the decoder's 1024", plain({silk_packet({ramp(520, 0)})})},
      {"packet above the 5120-byte buffer", plain({silk_packet({ramp(2600, 0)})})},
      {"packet length past the payload", past},
      {"a lone byte after the last packet", odd},
      {"no frames in the packet", plain({Bytes{0}})},
      {"frame past the packet", plain({Bytes{1, 4, 0, 1, 0}})},
  };
  for (const Case &c : cases) {
    Bytes record = Unit(c.payload, {12}, 0);
    TestDb db(VOXDB_SILK_SCRAMBLED);
    Reader reader(&db.db, path_);
    ASSERT_EQ(reader.open(), 1);
    // Bad packets give null silently, while an unreadable payload is reported on stderr. Each
    // capture must be fetched before the next one starts, as googletest allows only one at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.decode(record), nullptr) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  }
}

TEST_F(VoxdbSilk, PayloadOutsideTheFileIsReported) {
  Bytes payload = scrambled_payload(abc_packets(), 2, kChecksum);
  // Called only to write the file; its record is dropped because each case builds its own offset
  // and size.
  Unit(payload, {12}, 0);
  const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
  struct Case {
    const char *name;
    std::uint32_t offset, size;
  };
  // The file is 64 + 36 = 100 bytes. An offset past the end is refused even with size 0. The last
  // size plus offset 64 would wrap in 32 bits to 48, which looks like a position inside the file,
  // so the check has to hold without that wrap.
  const Case cases[] = {
      {"one byte past the end", kOffset + 1, size},
      {"offset past the end", 100000, 0},
      /* Refused by the size check, before a buffer of that size exists. */
      {"size near 4 GiB", kOffset, 0xfffffff0u},
  };
  TestDb db(VOXDB_SILK_SCRAMBLED);
  Reader reader(&db.db, path_);
  ASSERT_EQ(reader.open(), 1);
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.decode(file_record({12}, 0, c.offset, c.size)), nullptr) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "**Error: voxdb read: `payload runs past the end of the file'\n")
        << c.name;
  }
  /* Ending exactly at the end of the file is inside it. */
  EXPECT_NE(reader.decode(file_record({12}, 0, kOffset, size)), nullptr);
}

TEST_F(VoxdbSilk, MissingReaderDecoderOrFile) {
  TestDb db(VOXDB_SILK_SCRAMBLED);
  Bytes record = Unit(scrambled_payload(abc_packets(), 2, kChecksum), {12}, 0);
  // With no reader, open reports 0, decode gives null and close does nothing.
  EXPECT_EQ(db.db.codec_open(nullptr), 0);
  EXPECT_EQ(db.db.codec_decode(nullptr, record.data(), 0), nullptr);
  db.db.codec_close(nullptr);

  // Has its file but no decoder, because open was never called; decode must return null and not
  // use the missing decoder.
  Reader unopened(&db.db, path_);
  EXPECT_EQ(unopened.decode(record), nullptr);
  db.db.codec_close(unopened.r); /* no decoder: ignored */

  Reader fileless(&db.db);
  // Open needs no file; its absence shows only when the payload is read, and is reported with the
  // system's text for a bad file descriptor.
  ASSERT_EQ(fileless.open(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fileless.decode(record), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("**Error: voxdb read: `") + std::strerror(EBADF) + "'\n");
}

/* The stand-in's own contract, as the SDK's callers rely on it. */
TEST(VoxdbSilkStandin, PacketChecksAndFrameSequence) {
#ifndef CARADEL_SILK_STANDIN
  GTEST_SKIP() << "the SILK SDK is built in";
#else
  std::int32_t size = 0;
  ASSERT_EQ(silk_api_decoder_size(&size), 0);
  EXPECT_EQ(size, 13680);
  // The caller provides the decoder's memory, in the size the library reports, and must initialise
  // it before decoding.
  std::vector<std::uint8_t> state(size);
  std::int16_t out[SILK_DECODE_SAMPLES];
  struct Case {
    const char *name;
    Bytes packet;
    std::int32_t rate, want;
  };
  /* Stand-in packets have an odd length: 1023 is the largest that fits,
  ** 1024 bytes pass the size check but not the format check. */
  Bytes big = silk_packet({ramp(511, 0)}); /* 1025 bytes */
  Bytes fits = silk_packet({ramp(510, 0)});
  Bytes even = fits;
  even.push_back(0);
  // The frame cases sit at the limits: a count of 0 samples is refused, and so is 0x12c1 = 4801,
  // stored low byte first. Rates 7999 and 48001 lie one step outside the accepted range.
  const Case cases[] = {
      {"1023 bytes", fits, 24000, 0},
      {"1024 bytes, one too many for the frames", even, 24000, SILK_API_ERR_PAYLOAD},
      {"1025 bytes", big, 24000, SILK_API_ERR_PAYLOAD_SIZE},
      {"rate 7999", silk_packet({kA}), 7999, SILK_API_ERR_SAMPLE_RATE},
      {"rate 48001", silk_packet({kA}), 48001, SILK_API_ERR_SAMPLE_RATE},
      {"empty packet", Bytes{}, 24000, SILK_API_ERR_PAYLOAD},
      {"6 frames", silk_packet({kA, kA, kA, kA, kA, kA}), 24000, SILK_API_ERR_PAYLOAD},
      {"frame of 0 samples", Bytes{1, 0, 0}, 24000, SILK_API_ERR_PAYLOAD},
      {"frame of 4801 samples", Bytes{1, 0xc1, 0x12}, 24000, SILK_API_ERR_PAYLOAD},
  };
  for (const Case &c : cases) {
    // A fresh state for each case, so nothing left by a failed call can affect the next result.
    ASSERT_EQ(silk_api_init_decoder(state.data()), 0);
    SilkDecControl control{c.rate, 0, 1, 0, 0};
    std::int16_t n = -1;
    EXPECT_EQ(silk_api_decode(state.data(), &control, 0, c.packet.data(),
                              static_cast<std::int32_t>(c.packet.size()), out, &n),
              c.want)
        << c.name;
  }

  /* One frame per call; the flag asks for the next. */
  ASSERT_EQ(silk_api_init_decoder(state.data()), 0);
  Bytes packet = silk_packet({kA, kB, kC});
  SilkDecControl control{16000, 0, 1, 0, 0};
  const std::vector<std::int16_t> *frames[] = {&kA, &kB, &kC};
  for (int f = 0; f < 3; ++f) {
    std::int16_t n = 0;
    // The same whole packet is passed each time; the state remembers which frame comes next. The
    // calls give 3, 4 and 5 samples, and the flag falls to 0 with the last.
    ASSERT_EQ(silk_api_decode(state.data(), &control, 0, packet.data(),
                              static_cast<std::int32_t>(packet.size()), out, &n),
              0);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + n), *frames[f]) << f;
    EXPECT_EQ(control.frame_size, n);
    EXPECT_EQ(control.frames_per_packet, 3);
    EXPECT_EQ(control.more_internal_decoder_frames, f < 2 ? 1 : 0) << f;
  }
#endif
}

/* ---------------------------------------------------------- kinds 8, 12 */

constexpr int kRate = 22050;
constexpr int kLength = 11025; /* half a second */

/* One encoded stream for the whole suite, and its kind 8 decode as the
** reference the other cases are held against. */
class VoxdbVorbis : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Encoded once and shared through static pointers. Tests that damage packets work on a copy,
    // since a change to the shared stream would carry over into later tests.
    signal_ = new std::vector<float>(test_signal(kLength, kRate, 0.5));
    stream_ = new VorbisStream(vorbis_encode(*signal_, kRate, 0.3f));
  }
  static void TearDownTestSuite() {
    delete signal_;
    delete stream_;
  }
  void SetUp() override {
    // Preconditions of the tests below: setup sections need all three headers, one test alters
    // packet 5, and kind 12 stores each packet length in a single byte.
    ASSERT_EQ(stream_->headers.size(), 3u);
    ASSERT_GT(stream_->packets.size(), 10u);
    for (const Bytes &p : stream_->packets) ASSERT_LE(p.size(), 255u) << "kind 12 needs short packets";
  }

  static Bytes PlainSetup() { return setup_section(*stream_); }

  static Bytes ScrambledSetup() {
    Bytes s = PlainSetup();
    std::uint8_t key[8];
    checksum_key(key, kChecksum);
    // Scrambles with the unscrambling function, which works because applying it twice restores the
    // block.
    unscramble_block(s.data(), static_cast<std::uint32_t>(s.size()), key);
    return s;
  }

  /* The kind 8 decode of the whole signal's length. */
  static std::vector<std::int16_t> Reference() {
    TestDb db(VOXDB_VORBIS, kRate, PlainSetup());
    Reader reader(&db.db);
    EXPECT_EQ(reader.open(), 1);
    TrackPtr t = reader.decode(vorbis_record({kLength}, stream_->packets));
    EXPECT_NE(t, nullptr);
    // On failure an empty vector is returned, so the test goes on to a failed comparison and does
    // not dereference null.
    return t != nullptr ? samples_of(t.get()) : std::vector<std::int16_t>{};
  }

  /* A kind 12 unit of the given packets, decoded from a scratch file. */
  TrackPtr Decode12(const std::vector<Bytes> &packets, const std::vector<std::uint16_t> &ends,
                    std::uint16_t skip) {
    // Packet lengths are 1 byte wide here, against 2 in the SILK payloads. The 32 bytes put before
    // the payload keep its offset from being zero.
    Bytes payload = scrambled_payload(packets, 1, kChecksum);
    Bytes file(32, 0);
    file.insert(file.end(), payload.begin(), payload.end());
    write_file(path_, file);
    TestDb db(VOXDB_VORBIS_SCRAMBLED, kRate, ScrambledSetup());
    Reader reader(&db.db, path_);
    EXPECT_EQ(reader.open(), 1);
    return reader.decode(file_record(ends, skip, 32, static_cast<std::uint32_t>(payload.size())));
  }

  static std::vector<float> *signal_;
  static VorbisStream *stream_;
  ScratchDir dir_;
  std::string path_ = dir_.path("payload");
};

std::vector<float> *VoxdbVorbis::signal_;
VorbisStream *VoxdbVorbis::stream_;

// Ratio of signal power to error power in decibels: 30 dB means the error has a thousandth of the
// signal's power. The loop runs over want, so got must be at least as long; the caller asserts
// that first.
double snr_db(const std::vector<std::int16_t> &want, const std::vector<std::int16_t> &got) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    double d = static_cast<double>(want[i]) - got[i];
    signal += static_cast<double>(want[i]) * want[i];
    noise += d * d;
  }
  return 10 * std::log10(signal / noise);
}

TEST_F(VoxdbVorbis, Kind8DecodesTheSignal) {
  TestDb db(VOXDB_VORBIS, kRate, PlainSetup());
  Reader reader(&db.db);
  ASSERT_EQ(reader.open(), 1);
  // The three ends give frames of 3000, 5000 and 3025 samples, decoded from one continuous packet
  // sequence.
  TrackPtr t = reader.decode(vorbis_record({3000, 8000, kLength}, stream_->packets));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(times_of(t.get()), (std::vector<std::int32_t>{3000, 8000, kLength}));
  std::vector<std::int16_t> got = samples_of(t.get());
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kLength));
  /* Measured 34.8 dB for this signal at quality 0.3; one sample out of step
  ** gives about 20 dB, a wrong shift about 0 dB. */
  EXPECT_GT(snr_db(to_pcm16(*signal_), got), 30.0);
}

TEST_F(VoxdbVorbis, Kind12EqualsKind8AfterTheSkip) {
  std::vector<std::int16_t> ref = Reference();
  ASSERT_EQ(ref.size(), static_cast<std::size_t>(kLength));
  const std::uint16_t skip = 1000;
  // The second end is 11025 - 1000 = 10025, so the frames hold 4000 and 6025 samples, and sample i
  // must equal reference sample i + 1000.
  TrackPtr t = Decode12(stream_->packets, {4000, kLength - skip}, skip);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(samples_of(t.get()), std::vector<std::int16_t>(ref.begin() + skip, ref.end()));
}

TEST_F(VoxdbVorbis, UnitLongerThanTheStream) {
  const std::uint16_t total = 20000; /* the stream decodes to about 11100 */
  TestDb db(VOXDB_VORBIS, kRate, PlainSetup());
  Reader reader(&db.db);
  ASSERT_EQ(reader.open(), 1);
  // Kind 8 refuses a unit that its packets cannot fill, whereas kind 12, below, returns it padded
  // with zeros.
  EXPECT_EQ(reader.decode(vorbis_record({total}, stream_->packets)), nullptr);

  TrackPtr t = Decode12(stream_->packets, {total}, 0);
  ASSERT_NE(t, nullptr);
  std::vector<std::int16_t> got = samples_of(t.get()), ref = Reference();
  ASSERT_EQ(got.size(), total);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.begin()));
  // Starts at 12000, beyond the roughly 11100 decoded samples, so no real tail of the stream falls
  // in the range expected to be zero.
  EXPECT_EQ(std::vector<std::int16_t>(got.begin() + 12000, got.end()),
            std::vector<std::int16_t>(total - 12000, 0));
}

TEST_F(VoxdbVorbis, CorruptPacketSkippedInKind8FailsKind12) {
  std::vector<std::int16_t> ref = Reference();
  std::vector<Bytes> packets = stream_->packets;
  packets[5][0] |= 1; /* marks a header packet: Tremor refuses it as audio */
  // Well below the full 11025, so that kind 8 can still fill the unit after losing one packet.
  const std::uint16_t total = 9000;

  TestDb db(VOXDB_VORBIS, kRate, PlainSetup());
  Reader reader(&db.db);
  ASSERT_EQ(reader.open(), 1);
  TrackPtr t = reader.decode(vorbis_record({total}, packets));
  ASSERT_NE(t, nullptr);
  std::vector<std::int16_t> got = samples_of(t.get());
  /* Packets 0..4 decode as before; what follows comes one packet early. */
  EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + 1500, got.begin()));
  // Samples 1500 to 3000 are left unchecked, since the change begins around there; from 3000 on
  // the output must differ from the reference.
  EXPECT_NE(std::vector<std::int16_t>(got.begin() + 3000, got.end()),
            std::vector<std::int16_t>(ref.begin() + 3000, ref.begin() + total));

  EXPECT_EQ(Decode12(packets, {total}, 0), nullptr);
}

TEST_F(VoxdbVorbis, RefusedSetupOpensNothing) {
  struct Case {
    const char *name;
    Bytes setup; /* as stored: kind 12 scrambles it */
  };
  Bytes bad_id = PlainSetup();
  // Bytes 0 and 1 are the header's length and byte 2 its type, so index 3 is the first letter of
  // the signature: 'v' (0x76) becomes 'V' (0x56).
  bad_id[2 + 1] ^= 0x20; /* "vorbis" signature of the identification header */
  Bytes cut = PlainSetup();
  cut.resize(cut.size() - 1);
  Bytes two = PlainSetup();
  // Ends exactly after the second header, so no length is cut and only the third header is
  // lacking.
  two.resize(2 + stream_->headers[0].size() + 2 + stream_->headers[1].size());
  const Case cases[] = {
      {"identification header damaged", bad_id},
      {"setup header runs past the section", cut},
      {"only two headers", two},
  };
  for (const Case &c : cases) {
    for (int kind : {VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED}) {
      Bytes stored = c.setup;
      if (kind == VOXDB_VORBIS_SCRAMBLED) {
        std::uint8_t key[8];
        checksum_key(key, kChecksum);
        // Scrambled after the damage was done, so the decoder meets the same damaged headers once
        // it has unscrambled them.
        unscramble_block(stored.data(), static_cast<std::uint32_t>(stored.size()), key);
      }
      TestDb db(kind, kRate, stored);
      Reader reader(&db.db);
      EXPECT_EQ(reader.open(), 0) << c.name << ", kind " << kind;
      // A refused open must leave no half-built decoder behind, as decode and the reader's release
      // both look at this pointer.
      EXPECT_EQ(reader.r->decoder, nullptr) << c.name << ", kind " << kind;
    }
  }
  /* No setup section; and kind 12's section stored without scrambling. */
  for (int kind : {VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED}) {
    TestDb db(kind, kRate);
    Reader reader(&db.db);
    EXPECT_EQ(reader.open(), 0) << kind;
  }
  // Unscrambling a section that was stored plain garbles its headers, so they are refused.
  TestDb plain(VOXDB_VORBIS_SCRAMBLED, kRate, PlainSetup());
  Reader reader(&plain.db);
  EXPECT_EQ(reader.open(), 0);
}

TEST_F(VoxdbVorbis, LengthsPastTheirBounds) {
  std::vector<std::int16_t> ref = Reference();
  TestDb db(VOXDB_VORBIS, kRate, PlainSetup());
  Reader reader(&db.db);
  ASSERT_EQ(reader.open(), 1);
  /* Kind 8: the record ends inside its last packet; the walk stops there. */
  Bytes whole = vorbis_record({9000}, stream_->packets);
  // The last packet now claims more bytes than remain. The 9000 samples come from the packets
  // before it, so the unit is still complete.
  Bytes cut(whole.begin(), whole.end() - 10);
  TrackPtr t = reader.decode(cut);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(samples_of(t.get()), std::vector<std::int16_t>(ref.begin(), ref.begin() + 9000));
  Bytes cut_full = vorbis_record({kLength}, stream_->packets);
  cut_full.resize(cut_full.size() - 10);
  EXPECT_EQ(reader.decode(cut_full), nullptr); /* the last packet's samples are missing */
  /* The host's record size is the record's end, even inside a larger block;
  ** a size of 0 cannot hold the count. */
  TrackPtr bounded = reader.decode(whole, static_cast<std::uint32_t>(whole.size()) - 10);
  ASSERT_NE(bounded, nullptr);
  EXPECT_EQ(samples_of(bounded.get()), samples_of(t.get()));
  EXPECT_EQ(reader.decode(whole, 0), nullptr);

  /* Kind 12: a 1-byte length past the payload fails the unit. */
  std::vector<Bytes> packets = stream_->packets;
  Bytes payload = scrambled_payload(packets, 1, kChecksum);
  // The last packet's length now exceeds what is left by one byte. The unit asks for only 100
  // samples, which the first packets could supply, yet it fails.
  payload.pop_back();
  Bytes file(32, 0);
  file.insert(file.end(), payload.begin(), payload.end());
  write_file(path_, file);
  TestDb db12(VOXDB_VORBIS_SCRAMBLED, kRate, ScrambledSetup());
  Reader r12(&db12.db, path_);
  ASSERT_EQ(r12.open(), 1);
  EXPECT_EQ(r12.decode(file_record({100}, 0, 32, static_cast<std::uint32_t>(payload.size()))),
            nullptr);
}

TEST_F(VoxdbVorbis, FixedPointToSixteenBits) {
  struct Case {
    std::int32_t in;
    std::int16_t out;
  };
  // The conversion divides by 512 rounding down, then clips: 511 gives 0, -1 gives -1 and -513
  // gives -2. 16777216 / 512 is 32768, one too many, and becomes 32767; -16777217 would give
  // -32769 and becomes -32768.
  const Case cases[] = {
      {0, 0},         {511, 0},           {512, 1},           {-1, -1},
      {-512, -1},     {-513, -2},         {16777215, 32767},  {16777216, 32767},
      {INT32_MAX, 32767}, {-16777216, -32768}, {-16777217, -32768}, {INT32_MIN, -32768},
  };
  for (const Case &c : cases) EXPECT_EQ(vorbis_sample_16(c.in), c.out) << c.in;

  /* End to end: a signal beyond full scale comes out clipped, never wrapped. */
  std::vector<float> loud = test_signal(kLength, kRate, 2.5);
  VorbisStream s = vorbis_encode(loud, kRate, 0.3f);
  TestDb db(VOXDB_VORBIS, kRate, setup_section(s));
  Reader reader(&db.db);
  ASSERT_EQ(reader.open(), 1);
  TrackPtr t = reader.decode(vorbis_record({kLength}, s.packets));
  ASSERT_NE(t, nullptr);
  std::vector<std::int16_t> got = samples_of(t.get());
  int high = 0, low = 0;
  for (int i = 0; i < kLength; ++i) {
    // Full scale is 1.0. The margin up to 1.2 leaves room for coding error, so samples that may
    // fall just short of clipping are not tested.
    if (loud[i] > 1.2f) {
      EXPECT_EQ(got[i], 32767) << i;
      ++high;
    }
    if (loud[i] < -1.2f) {
      EXPECT_EQ(got[i], -32768) << i;
      ++low;
    }
  }
  // Makes sure that the loop really met loud samples of both signs; without these counts it could
  // pass having checked nothing.
  EXPECT_GT(high, 100);
  EXPECT_GT(low, 100);
}

TEST_F(VoxdbVorbis, MissingReaderOrDecoder) {
  Bytes record = vorbis_record({100}, stream_->packets);
  for (int kind : {VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED}) {
    // The setup is valid for each kind, so a failure below can come only from the missing reader
    // or decoder.
    TestDb db(kind, kRate, kind == VOXDB_VORBIS ? PlainSetup() : ScrambledSetup());
    EXPECT_EQ(db.db.codec_open(nullptr), 0) << kind;
    EXPECT_EQ(db.db.codec_decode(nullptr, record.data(), 100), nullptr) << kind;
    db.db.codec_close(nullptr);
    Reader unopened(&db.db);
    EXPECT_EQ(unopened.decode(record), nullptr) << kind;
  }
}

}  // namespace
