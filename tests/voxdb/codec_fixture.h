/*
** Unit audio fixtures built in the test: Vorbis packets encoded from a known
** signal, stand-in SILK packets, and the record, payload and setup layouts.
*/
#ifndef CARADEL_TESTS_VOXDB_CODEC_FIXTURE_H
#define CARADEL_TESTS_VOXDB_CODEC_FIXTURE_H

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

/* The three Vorbis header packets and the audio packets of one stream. */
struct VorbisStream {
  std::vector<Bytes> headers;
  std::vector<Bytes> packets;
};

/* The test signal: two sines (220 Hz and 660 Hz, 0.7 : 0.3) at `peak` of
** full scale, `n` samples at `rate` Hz. */
std::vector<float> test_signal(int n, int rate, double peak);

/* The signal as 16-bit samples (full scale 32767, clipped). */
std::vector<std::int16_t> to_pcm16(const std::vector<float> &signal);

/* Encodes a mono signal (full scale 1.0) with libvorbisenc at quality q. */
VorbisStream vorbis_encode(const std::vector<float> &signal, int rate, float quality);

/* Little-endian appends. */
void put_u16(Bytes &b, std::uint32_t v);
void put_u32(Bytes &b, std::uint32_t v);

/* The setup section: each header after a 2-byte length. */
Bytes setup_section(const VorbisStream &s);

/* The head of every record: count, then the ends. */
Bytes record_head(const std::vector<std::uint16_t> &ends);

/* A kind 8 record: head, 4 filler bytes, each packet after a 2-byte length. */
Bytes vorbis_record(const std::vector<std::uint16_t> &ends, const std::vector<Bytes> &packets);

/* A kind 12 or 14 record: head, skip, payload offset and size. */
Bytes file_record(const std::vector<std::uint16_t> &ends, std::uint16_t skip,
                  std::uint32_t offset, std::uint32_t size);

/* The scramble key of a database checksum, as unscramble_block wants it. */
void checksum_key(std::uint8_t key[8], std::uint32_t checksum);

/* A payload of scrambled packets, each after a `length_bytes` (1 or 2)
** length. */
Bytes scrambled_payload(const std::vector<Bytes> &packets, int length_bytes,
                        std::uint32_t checksum);

/* One stand-in SILK packet holding the given frames. */
Bytes silk_packet(const std::vector<std::vector<std::int16_t>> &frames);

#endif
