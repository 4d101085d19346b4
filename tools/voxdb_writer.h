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

#include "gen/voice_identity.h"
#include "voice_cy_caradel.h"
#include "voxdb/format.h"

/* The host's context record of one phone of a unit: the fields of a
** PhoneContext, texts by value (stored once in the string pool), written in
** the order of voxdb/format.h. Side 1 is the preceding side, side 2 the
** following one. */
struct VoxdbPhone {
  float measure = 0.0f;
  std::string far_name_1, near_name_1, name, near_name_2, far_name_2;
  std::string label, near_word_class_1, word_class, near_word_class_2, endtone;
  std::string vc, cvox, ctype;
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
  /* Samples from the unit's start to the boundary between its two phones,
  ** 0 .. samples.size(); -1: half the unit's length. */
  std::int32_t boundary = -1;
  /* Context of the two phones. An empty name is filled from left/right, and
  ** then an empty near name from the other phone of the diphone. */
  VoxdbPhone left_phone, right_phone;
  JoinFrame left_join{}, right_join{}; /* at the unit's start and at its end */
};

struct VoxdbOptions {
  std::int32_t codec = VOXDB_PCM16;
  std::int32_t sample_rate = kVoiceSampleRate; /* Hz */
  std::string name = kVoiceName;               /* at most 31 bytes */
  std::uint32_t checksum = kVoiceChecksumValue;
  /* Vorbis quality (-0.1 .. 1.0); below -1: the default ladder of the kind. */
  float vorbis_quality = -2.0f;
  /* Stand-in SILK: samples per frame and frames per packet; lead_in zero
  ** samples are coded before each unit and skipped by the decoder. */
  int silk_frame_samples = 100;
  int silk_frames_per_packet = 5;
  std::uint16_t silk_lead_in = 0;
  /* Threads that code the units' Vorbis audio (kinds 8 and 12), at least 1.
  ** Each unit is coded on its own, so the file is the same for any count. */
  int jobs = 1;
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

/* voxdb_build, then writes the file at path (its directory must exist) by
** output_file_write: a path that exists and is no regular file is refused
** before anything is written. Returns false with a message on any failure;
** no file is left then and path is as it was. */
bool voxdb_write_file(const std::string &path, const std::vector<VoxdbUnit> &units,
                      const VoxdbOptions &options, VoxdbBuildInfo *info, std::string *error);

/* Scrambles (or unscrambles: the same operation) len bytes in place with
** the key of the database checksum. */
void voxdb_scramble(std::uint8_t *block, std::size_t len, std::uint32_t checksum);

/* A join frame measured on the first (at_end 0) or last 64 samples of a
** unit: level = RMS, grade = zero crossings, coeffs = 16 band levels. */
JoinFrame voxdb_measure_join(const std::int16_t *samples, std::size_t n, int at_end);

/* The record c describes, its texts copied (null texts give empty ones):
** how a phone record filled from an analysed utterance (engine/phone_records.h)
** enters the database unchanged. */
VoxdbPhone voxdb_phone_from_context(const PhoneContext &c);

/* True when name is a valid phone name: 1..4 bytes, printable ASCII, no '-'. */
bool voxdb_phone_name_ok(const std::string &name);

#endif
