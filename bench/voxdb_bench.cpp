/*
** Unit audio decoding throughput, in samples per second, for every codec
** kind through its codec slot, and Vorbis through the slot against Tremor.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cdxv_tremor_names.h"
#include <tremor/ivorbiscodec.h>

#include "core/memory.h"
#include "tests/voxdb/codec_fixture.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"

namespace {

constexpr int kRate = 22050;
constexpr int kLength = 11025; /* one unit: half a second */
constexpr std::uint32_t kChecksum = 1794206531u;
// The last end equals kLength, so the record's ends cover the whole test signal.
const std::vector<std::uint16_t> kEnds = {3000, 8000, kLength};

/* The encoded test signal, made once. */
const VorbisStream &stream() {
  // The static is built on the first call. The benchmarks call stream() before their timed loops,
  // so the encoding stays out of the measurements.
  static const VorbisStream s = vorbis_encode(test_signal(kLength, kRate, 0.5), kRate, 0.3f);
  return s;
}

/* A database of one kind with its reader; kinds 12 and 14 read the payload
** from a temporary file. */
struct Unit {
  // The reader points at db, and db.setup_data points into setup, so a Unit must stay where it was
  // built: a copy or a move would leave those pointers on the old object.
  VoxDb db{};
  Bytes setup, record;
  UnitAudioReader *reader = nullptr;
  std::string path;

  Unit(int kind, const Bytes &payload = {}) {
    CodecSlots slots{};
    codec_slots_for_kind(kind, &slots);
    db.codec_open = slots.open;
    db.codec_close = slots.close;
    db.codec_decode = slots.decode;
    db.sample_rate = kRate;
    db.checksum = kChecksum;
    // The reader is allocated by hand because unit_audio_reader_free releases it in the
    // destructor.
    reader = static_cast<UnitAudioReader *>(alloc_zeroed(sizeof(UnitAudioReader)));
    reader->voxdb = &db;
    if (!payload.empty()) {
      char name[] = "/tmp/voxdb-bench-XXXXXX";
      int fd = mkstemp(name);
      // mkstemp writes the chosen name over the X's, so the path can be copied only after that
      // call.
      path = name;
      std::FILE *f = fdopen(fd, "wb");
      std::fwrite(payload.data(), 1, payload.size(), f);
      // Closing flushes the payload to disk; the file must be complete before it is opened again
      // for reading.
      std::fclose(f);
      reader->file = std::fopen(path.c_str(), "rb");
    }
  }
  ~Unit() {
    unit_audio_reader_free(reader);
    if (!path.empty()) std::remove(path.c_str());
  }
  // The bytes are copied into the member first because the database keeps a bare pointer to them.
  // A kind without an open slot counts as opened.
  bool open(const Bytes &setup_bytes) {
    setup = setup_bytes;
    db.setup_data = setup.empty() ? nullptr : setup.data();
    db.setup_size = static_cast<std::uint32_t>(setup.size());
    return db.codec_open == nullptr || db.codec_open(reader) == 1;
  }
};

// The caller must have opened the unit and filled its record. Each pass decodes the whole record
// and frees the track, so allocation is part of the time.
void run(benchmark::State &state, Unit &u) {
  for (auto _ : state) {
    Track *t = u.db.codec_decode(u.reader, u.record.data(), static_cast<std::uint32_t>(u.record.size()));
    if (t == nullptr) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(t->frames[0][0]);
    track_free(t);
  }
  // Items are samples, 11025 a pass, so the reported items per second are samples per second.
  state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_DecodePcm16(benchmark::State &state) {
  Unit u(VOXDB_PCM16);
  u.open({});
  u.record = record_head(kEnds);
  // The cast keeps the bit pattern, so a sample of -1 is stored as 0xFFFF.
  for (std::int16_t s : to_pcm16(test_signal(kLength, kRate, 0.5))) put_u16(u.record, static_cast<std::uint16_t>(s));
  run(state, u);
}
BENCHMARK(BM_DecodePcm16);

void BM_DecodeVorbis(benchmark::State &state) {
  Unit u(VOXDB_VORBIS);
  if (!u.open(setup_section(stream()))) return state.SkipWithError("setup refused");
  u.record = vorbis_record(kEnds, stream().packets);
  run(state, u);
}
BENCHMARK(BM_DecodeVorbis);

void BM_DecodeVorbisScrambled(benchmark::State &state) {
  Bytes payload = scrambled_payload(stream().packets, 1, kChecksum);
  Unit u(VOXDB_VORBIS_SCRAMBLED, payload);
  Bytes setup = setup_section(stream());
  std::uint8_t key[8];
  checksum_key(key, kChecksum);
  // The key comes from kChecksum, the value the constructor also puts into db.checksum, so the
  // set-up bytes and the codec work from the same number. This must happen before open, which
  // copies the bytes.
  unscramble_block(setup.data(), static_cast<std::uint32_t>(setup.size()), key);
  if (!u.open(setup)) return state.SkipWithError("setup refused");
  u.record = file_record(kEnds, 0, 0, static_cast<std::uint32_t>(payload.size()));
  run(state, u);
}
BENCHMARK(BM_DecodeVorbisScrambled);

/* Stand-in SILK packets of one 20 ms frame at 24 kHz each. */
void BM_DecodeSilk(benchmark::State &state) {
  std::vector<std::int16_t> pcm = to_pcm16(test_signal(kLength, kRate, 0.5));
  std::vector<Bytes> packets;
  for (int i = 0; i < kLength; i += 480) {
    // 480 samples are 20 ms at 24 kHz. The 11025 samples make 22 full packets (10560 samples) and
    // a last one of 465.
    int n = kLength - i < 480 ? kLength - i : 480;
    packets.push_back(silk_packet({std::vector<std::int16_t>(pcm.begin() + i, pcm.begin() + i + n)}));
  }
  Bytes payload = scrambled_payload(packets, 2, kChecksum);
  Unit u(VOXDB_SILK_SCRAMBLED, payload);
  if (!u.open({})) return state.SkipWithError("no decoder");
  u.record = file_record(kEnds, 0, 0, static_cast<std::uint32_t>(payload.size()));
  run(state, u);
}
BENCHMARK(BM_DecodeSilk);

/* The same packets straight through Tremor, converted to 16 bits the same
** way into one buffer: the floor under BM_DecodeVorbis. */
void BM_TremorDirect(benchmark::State &state) {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  std::vector<Bytes> headers = stream().headers;
  for (std::size_t h = 0; h < headers.size(); ++h) {
    ogg_packet op{};
    op.packet = headers[h].data();
    op.bytes = static_cast<long>(headers[h].size());
    // Tremor takes the identification header only from a packet marked as the beginning of the
    // stream, so the first header carries the flag and the headers must go in order.
    op.b_o_s = h == 0;
    if (vorbis_synthesis_headerin(&info, &comment, &op) != 0) return state.SkipWithError("header");
  }
  vorbis_synthesis_init(&dsp, &info);
  std::vector<Bytes> packets = stream().packets;
  std::vector<std::int16_t> out(kLength);
  for (auto _ : state) {
    // Restarting drops the overlap left by the previous pass, so each pass decodes from the start
    // of the stream without parsing the headers again.
    vorbis_synthesis_restart(&dsp);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    int written = 0;
    for (std::size_t k = 0; k < packets.size(); ++k) {
      ogg_packet op{};
      op.packet = packets[k].data();
      op.bytes = static_cast<long>(packets[k].size());
      op.e_o_s = k + 1 == packets.size();
      if (vorbis_synthesis(&block, &op) != 0 || vorbis_synthesis_blockin(&dsp, &block) != 0) continue;
      ogg_int32_t **pcm;
      int n;
      // One packet may yield no samples, as the first does, since it only primes the overlap. The
      // loop drains what is ready; without vorbis_synthesis_read the same samples would be
      // returned again.
      while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
        // The copy stops at the end of the buffer, but the full n is still consumed below, so the
        // loop ends even when the stream holds more than kLength samples.
        int copy = n < kLength - written ? n : kLength - written;
        for (int i = 0; i < copy; ++i) {
          // The shift brings Tremor's fixed-point samples down to 16 bits. A value of 1 << 24
          // becomes 32768, one too many, and is clamped to 32767.
          int s = pcm[0][i] >> 9;
          out[written + i] = static_cast<std::int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
        }
        written += copy;
        vorbis_synthesis_read(&dsp, n);
      }
    }
    vorbis_block_clear(&block);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kLength);
  // The decoder state refers to info, so it is cleared first and info last.
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
}
BENCHMARK(BM_TremorDirect);

}  // namespace

BENCHMARK_MAIN();
