/*
** Unit audio fixtures: Vorbis encoding through libvorbisenc, stand-in SILK
** packets, and the byte layouts of records, payloads and the setup section.
*/
#include "tests/voxdb/codec_fixture.h"

#include <vorbis/vorbisenc.h>

#include <cmath>

#include "voxdb/unit_audio.h"

// Builds audio test data in memory in two stages. A synthetic signal goes either through to_pcm16
// for integer samples or through vorbis_encode for compressed packets. The layout functions then
// wrap such packets in length-prefixed byte strings, and all of them write integers through
// put_u16 and put_u32, so byte order is decided in one place. No state is shared: each call
// returns a fresh buffer or appends to the caller's.
std::vector<float> test_signal(int n, int rate, double peak) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    s[i] = static_cast<float>(peak * (0.7 * std::sin(2 * M_PI * 220 * t) +
                                      0.3 * std::sin(2 * M_PI * 660 * t)));
  }
  return s;
}

std::vector<std::int16_t> to_pcm16(const std::vector<float> &signal) {
  std::vector<std::int16_t> out(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) {
    // Rounding happens in a long so that the clip below sees the true value: 1.5 gives about 49150
    // and becomes 32767, where a direct cast to 16 bits would wrap.
    long v = std::lrint(signal[i] * 32767.0);
    out[i] = static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
  return out;
}

namespace {

// Copies the bytes, because op.packet points into memory that libvorbis owns and reuses.
Bytes packet_bytes(const ogg_packet &op) { return Bytes(op.packet, op.packet + op.bytes); }

}  // namespace

VorbisStream vorbis_encode(const std::vector<float> &signal, int rate, float quality) {
  VorbisStream out;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  // On a refused rate or quality the result has no headers and no packets, which is the caller's
  // only sign of failure.
  if (vorbis_encode_init_vbr(&vi, 1, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment_init(&vc);
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet h[3];
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  for (const ogg_packet &p : h) out.headers.push_back(packet_bytes(p));

  int n = static_cast<int>(signal.size());
  float **buffer = vorbis_analysis_buffer(&vd, n);
  for (int i = 0; i < n; ++i) buffer[0][i] = signal[i];
  vorbis_analysis_wrote(&vd, n);
  // A count of zero marks the end of the signal; without it the encoder would hold back the last
  // blocks.
  vorbis_analysis_wrote(&vd, 0);
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    ogg_packet op;
    while (vorbis_bitrate_flushpacket(&vd, &op) == 1) out.packets.push_back(packet_bytes(op));
  }
  // Teardown runs in reverse order of setup, since the block refers to the dsp state and that
  // refers to vi.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

void put_u16(Bytes &b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes &b, std::uint32_t v) {
  put_u16(b, v & 0xffff);
  put_u16(b, v >> 16);
}

Bytes setup_section(const VorbisStream &s) {
  Bytes b;
  for (const Bytes &h : s.headers) {
    put_u16(b, static_cast<std::uint32_t>(h.size()));
    b.insert(b.end(), h.begin(), h.end());
  }
  return b;
}

Bytes record_head(const std::vector<std::uint16_t> &ends) {
  Bytes b;
  put_u16(b, static_cast<std::uint32_t>(ends.size()));
  for (std::uint16_t e : ends) put_u16(b, e);
  return b;
}

Bytes vorbis_record(const std::vector<std::uint16_t> &ends, const std::vector<Bytes> &packets) {
  Bytes b = record_head(ends);
  b.insert(b.end(), {0xde, 0xad, 0xbe, 0xef}); /* the 4 bytes that are not read */
  for (const Bytes &p : packets) {
    put_u16(b, static_cast<std::uint32_t>(p.size()));
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

Bytes file_record(const std::vector<std::uint16_t> &ends, std::uint16_t skip,
                  std::uint32_t offset, std::uint32_t size) {
  Bytes b = record_head(ends);
  put_u16(b, skip);
  put_u32(b, offset);
  put_u32(b, size);
  return b;
}

void checksum_key(std::uint8_t key[8], std::uint32_t checksum) {
  // The checksum goes in low byte first and the upper four bytes stay zero: 0x11223344 gives 44 33
  // 22 11 00 00 00 00.
  for (int k = 0; k < 8; ++k) key[k] = k < 4 ? static_cast<std::uint8_t>(checksum >> (8 * k)) : 0;
}

Bytes scrambled_payload(const std::vector<Bytes> &packets, int length_bytes,
                        std::uint32_t checksum) {
  std::uint8_t key[8];
  checksum_key(key, checksum);
  Bytes b;
  // Each packet is taken by value because it is scrambled in place; the caller's copy stays plain
  // for comparison. The length before it is written unscrambled, and a one-byte length holds at
  // most 255.
  for (Bytes p : packets) {
    if (length_bytes == 1)
      b.push_back(static_cast<std::uint8_t>(p.size()));
    else
      put_u16(b, static_cast<std::uint32_t>(p.size()));
    /* Scrambling is the same operation: the tail it reads is not changed. */
    unscramble_block(p.data(), static_cast<std::uint32_t>(p.size()), key);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

// One frame with samples 1 and -1 becomes 01 02 00 01 00 ff ff: frame count, sample count,
// samples.
Bytes silk_packet(const std::vector<std::vector<std::int16_t>> &frames) {
  Bytes b{static_cast<std::uint8_t>(frames.size())};
  for (const auto &f : frames) {
    put_u16(b, static_cast<std::uint32_t>(f.size()));
    for (std::int16_t s : f) put_u16(b, static_cast<std::uint16_t>(s));
  }
  return b;
}
