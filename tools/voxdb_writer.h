/*
** Voice database writer: turns units (samples, pieces, phone names and the
** host's table data) into a complete database file of codec kind 2, 8, 12 or 14.
*/
#ifndef CARADEL_TOOLS_VOXDB_WRITER_H
#define CARADEL_TOOLS_VOXDB_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/identity.h"
#include "voice_cy_caradel.h"

/* Field offsets of the 104-byte file header; each section is an offset and
** a size, ORDER: A, setup, index, D, E, F, G. */
enum {
  VOXDB_HDR_NAME = 4,
  VOXDB_HDR_RATE = 36,
  VOXDB_HDR_CODEC = 40,
  VOXDB_HDR_CHECKSUM = 44,
  VOXDB_HDR_A = 48,
  VOXDB_HDR_SETUP = 56,
  VOXDB_HDR_INDEX = 64,
  VOXDB_HDR_D = 72,
  VOXDB_HDR_E = 80,
  VOXDB_HDR_F = 88,
  VOXDB_HDR_G = 96,
};

/* Layout of the host's tables (docs/voxdb-format.md). Every number is
** little-endian; records are byte-packed. */
enum {
  VOXDB_TABLES_VERSION = 1,
  VOXDB_A_HEADER_SIZE = 48,     /* section A: directory, then the string pool */
  VOXDB_INDEX_NAME_BYTES = 10,  /* index record: name and NUL in the first 10 bytes */
  VOXDB_INDEX_OFF_FIRST = 10,   /* u32 first unit id */
  VOXDB_INDEX_OFF_COUNT = 14,   /* u32 number of units */
  VOXDB_UNIT_RECORD_SIZE = 16,  /* section D: one per unit */
  VOXDB_PHONE_RECORD_SIZE = 80, /* section E: two per unit, left then right */
  VOXDB_JOIN_RECORD_SIZE = 32,  /* section F: two per unit, start then end */
  VOXDB_PHONE_TEXTS = 13,       /* string offsets in a phone record */
  VOXDB_PHONE_BYTES = 18,       /* byte fields in a phone record */
  VOXDB_PHONE_OFF_TEXTS = 4,
  VOXDB_PHONE_OFF_BYTES = 56,
  VOXDB_MAX_PHONE_NAME = 4,     /* so "a-b" names fit 9 characters */
  VOXDB_MAX_UNIT_SAMPLES = 65535,
  VOXDB_SILK_MAX_PACKET = 1024, /* stand-in SILK packet, bytes */
  VOXDB_SILK_MAX_FRAMES = 5,    /* frames per stand-in SILK packet */
  VOXDB_SILK_MAX_FRAME = 4800,  /* samples per stand-in SILK frame */
  VOXDB_VORBIS_MAX_PACKET_12 = 255,
};

/* Magic of section A. */
inline constexpr char kVoxdbTablesMagic[4] = {'C', 'D', 'X', 'H'};

/* The host's context record of one phone of a unit: the fields of a
** PhoneContext, texts by value (stored once in the string pool). Side 1 is
** the preceding side, side 2 the following one. */
struct VoxdbPhone {
  float measure = 0.0f;
  std::string far_name_1, near_name_1, name, near_name_2, far_name_2;
  std::string label, near_word_class_1, word_class, near_word_class_2, endtone;
  std::string vc, cvox, ctype;
  /* ORDER: the byte fields of PhoneContext, in its order. */
  std::uint8_t pos_a_start = 0, pos_a_end = 0, pos_a_span = 0, match_a = 0;
  std::uint8_t pos_b_start = 0, pos_b_end = 0, edge_a = 0, edge_b = 0;
  std::uint8_t match_b = 0, match_c = 0, label_level = 0, match_d = 0;
  std::uint8_t edge_c = 0, edge_d = 0, match_e = 0, match_f = 0, edge_e = 0, edge_f = 0;
};

/* One recorded unit of a diphone. */
struct VoxdbUnit {
  std::string left, right;            /* phone names, 1..4 bytes, no '-' */
  std::vector<std::int16_t> samples;  /* mono, at the database's rate */
  std::vector<std::uint32_t> ends;    /* piece ends in samples, non-decreasing,
                                         the last equal to samples.size() */
  /* Context of the two phones. An empty name is filled from left/right, and
  ** then an empty near name from the other phone of the diphone. */
  VoxdbPhone left_phone, right_phone;
  JoinFrame left_join{}, right_join{}; /* at the unit's start and at its end */
};

struct VoxdbOptions {
  std::int32_t codec = VOXDB_PCM16;
  std::int32_t sample_rate = 22050;   /* Hz */
  std::string name = kVoiceName;      /* at most 31 bytes */
  std::uint32_t checksum = kVoiceChecksumValue;
  /* Vorbis quality (-0.1 .. 1.0); below -1: the default ladder of the kind. */
  float vorbis_quality = -2.0f;
  /* Stand-in SILK: samples per frame and frames per packet; lead_in zero
  ** samples are coded before each unit and skipped by the decoder. */
  int silk_frame_samples = 100;
  int silk_frames_per_packet = 5;
  std::uint16_t silk_lead_in = 0;
};

struct VoxdbBuildInfo {
  std::vector<std::uint32_t> unit_ids; /* unit id of each input unit, input order */
  std::uint32_t diphone_count = 0;
  std::uint32_t mapped_size = 0;       /* bytes: header and the seven sections */
  std::uint32_t file_size = 0;         /* bytes: with the payloads of kinds 12, 14 */
  float vorbis_quality = 0.0f;         /* the quality used (kinds 8, 12) */
  std::uint32_t max_packet = 0;        /* largest audio packet, bytes */
};

/* Builds the whole database in memory. Units are grouped by diphone name
** (sorted as unsigned bytes, input order kept within a diphone). Returns
** true with the file in *file and facts in *info (may be null); false with
** a message naming the first bad input in *error. */
bool voxdb_build(const std::vector<VoxdbUnit> &units, const VoxdbOptions &options,
                 std::vector<std::uint8_t> *file, VoxdbBuildInfo *info, std::string *error);

/* voxdb_build, then writes the file at path (its directory must exist).
** Returns false with a message on any failure; no file is left then. */
bool voxdb_write_file(const std::string &path, const std::vector<VoxdbUnit> &units,
                      const VoxdbOptions &options, VoxdbBuildInfo *info, std::string *error);

/* Scrambles (or unscrambles: the same operation) len bytes in place with
** the key of the database checksum. */
void voxdb_scramble(std::uint8_t *block, std::size_t len, std::uint32_t checksum);

/* A join frame measured on the first (at_end 0) or last 64 samples of a
** unit: level = RMS, grade = zero crossings, coeffs = 16 band levels. */
JoinFrame voxdb_measure_join(const std::int16_t *samples, std::size_t n, int at_end);

/* True when name is a valid phone name: 1..4 bytes, printable ASCII, no '-'. */
bool voxdb_phone_name_ok(const std::string &name);

#endif
