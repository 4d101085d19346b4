/*
** The voice database file's layout: every offset, size and record layout
** that its reader, the host's unit tables, its writer and its checker share.
** Constants only. Numbers are little-endian, records byte-packed and read
** byte by byte; docs/voxdb-format.md tells what each field means.
*/
#ifndef CARADEL_VOXDB_FORMAT_H
#define CARADEL_VOXDB_FORMAT_H

#include <cstdint>

/* The codec kinds, VOXDB_HEADER_SIZE, VOXDB_INDEX_RECORD_SIZE and the
** PhoneContext and JoinFrame records, which hosts see too. */
#include "voice_cy_caradel.h"

/* The host tables of section A that this layout describes. */
inline constexpr int VOXDB_TABLES_VERSION = 1;

/* VOICE_DIR/NAME/CHECKSUM/NAME followed by this suffix. */
inline constexpr char kVoxdbFileSuffix[] = "22v";

/* -------------------------------------------- header (VOXDB_HEADER_SIZE) */

inline constexpr char kVoxdbMagic[4] = {'C', 'D', 'X', 'V'};

inline constexpr int VOXDB_OFF_MAGIC = 0;        /* 4 bytes, kVoxdbMagic */
inline constexpr int VOXDB_OFF_NAME = 4;         /* NUL-terminated, NUL-padded */
inline constexpr int VOXDB_NAME_BYTES = 32;      /* so a name holds at most 31 bytes */
inline constexpr int VOXDB_OFF_SAMPLE_RATE = 36; /* i32, Hz */
inline constexpr int VOXDB_OFF_CODEC = 40;       /* i32, a codec kind */
inline constexpr int VOXDB_OFF_CHECKSUM = 44;    /* u32; its bytes start the scramble key */

/* Then a pair per section: u32 offset from the start of the file, u32 size
** in bytes. ORDER: the VOXDB_SECTION numbers below. */
inline constexpr int VOXDB_OFF_SECTIONS = 48;
inline constexpr int VOXDB_SECTION_PAIR_BYTES = 8;
inline constexpr int VOXDB_SECTION_OFF_SIZE = 4; /* the size's place in a pair */
inline constexpr int VOXDB_OFF_A = 48;
inline constexpr int VOXDB_OFF_SETUP = 56;       /* offset and size 0: no setup section */
inline constexpr int VOXDB_OFF_INDEX = 64;
inline constexpr int VOXDB_OFF_D = 72;
inline constexpr int VOXDB_OFF_E = 80;
inline constexpr int VOXDB_OFF_F = 88;
inline constexpr int VOXDB_OFF_G = 96;

/* The sections in the header's order: pair k lies at VOXDB_OFF_SECTIONS +
** VOXDB_SECTION_PAIR_BYTES * k. The writer lays the file out as header, A,
** index, D, E, F, setup, G, payloads; a reader relies on no order. */
inline constexpr int VOXDB_SECTION_A = 0;
inline constexpr int VOXDB_SECTION_SETUP = 1;
inline constexpr int VOXDB_SECTION_INDEX = 2;
inline constexpr int VOXDB_SECTION_D = 3;
inline constexpr int VOXDB_SECTION_E = 4;
inline constexpr int VOXDB_SECTION_F = 5;
inline constexpr int VOXDB_SECTION_G = 6;
inline constexpr int VOXDB_SECTION_COUNT = 7;

/* ORDER VOXDB_SECTION: the names messages and listings give the sections. */
inline constexpr const char *kVoxdbSectionNames[VOXDB_SECTION_COUNT] = {
    "A", "setup", "index", "D", "E", "F", "G"};

static_assert(VOXDB_OFF_A == VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_A &&
                  VOXDB_OFF_SETUP ==
                      VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_SETUP &&
                  VOXDB_OFF_INDEX ==
                      VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_INDEX &&
                  VOXDB_OFF_D == VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_D &&
                  VOXDB_OFF_E == VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_E &&
                  VOXDB_OFF_F == VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_F &&
                  VOXDB_OFF_G == VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_G,
              "section pairs in the order of the section numbers");
static_assert(VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * VOXDB_SECTION_COUNT ==
                  VOXDB_HEADER_SIZE,
              "the last pair ends the header");

/* ------------------------------- diphone index (VOXDB_INDEX_RECORD_SIZE) */

inline constexpr int VOXDB_INDEX_NAME_BYTES = 10; /* "LEFT-RIGHT", NUL-terminated and -padded */
inline constexpr int VOXDB_INDEX_OFF_FIRST = 10;  /* u32 id of the diphone's first unit */
inline constexpr int VOXDB_INDEX_OFF_COUNT = 14;  /* u32 number of units, at least 1 */
                                                  /* 18..19: 0 */
inline constexpr int VOXDB_MAX_PHONE_NAME = 4;    /* so "LEFT-RIGHT" fits 9 bytes */

/* --------------------------------- section A: directory and string pool */

inline constexpr char kVoxdbTablesMagic[4] = {'C', 'D', 'X', 'H'};

inline constexpr int VOXDB_A_OFF_MAGIC = 0;          /* 4 bytes, kVoxdbTablesMagic */
inline constexpr int VOXDB_A_OFF_VERSION = 4;        /* u32, VOXDB_TABLES_VERSION */
inline constexpr int VOXDB_A_OFF_UNIT_COUNT = 8;     /* u32 */
inline constexpr int VOXDB_A_OFF_DIPHONE_COUNT = 12; /* u32, the index's record count */
inline constexpr int VOXDB_A_OFF_UNIT_STRIDE = 16;   /* u32 bytes of a D record */
inline constexpr int VOXDB_A_OFF_PHONE_STRIDE = 20;  /* u32 bytes of an E record */
inline constexpr int VOXDB_A_OFF_JOIN_STRIDE = 24;   /* u32 bytes of an F record */
inline constexpr int VOXDB_A_OFF_POOL_OFFSET = 28;   /* u32 from the start of A */
inline constexpr int VOXDB_A_OFF_POOL_SIZE = 32;     /* u32 bytes; first and last byte NUL */
inline constexpr int VOXDB_A_OFF_CODEC = 36;         /* u32 copy of the header's codec kind */
                                                     /* 40..47: 0 */
inline constexpr int VOXDB_A_HEADER_SIZE = 48;       /* the writer's pool follows at once */

/* Records of D, E and F may grow at their ends: a reader steps by the
** strides, refuses strides below the smallest record sizes that follow
** (VOXDB_UNIT_RECORD_MIN_SIZE, VOXDB_PHONE_RECORD_SIZE,
** VOXDB_JOIN_RECORD_SIZE) and reads a later field only when the stride
** holds it. */

/* --------------------------------------------------- section D: units */

inline constexpr int VOXDB_UNIT_OFF_RECORD = 0;   /* u32 offset of the audio record in G */
inline constexpr int VOXDB_UNIT_OFF_SIZE = 4;     /* u32 bytes of the audio record */
inline constexpr int VOXDB_UNIT_OFF_SAMPLES = 8;  /* u32 unit length: the last piece end */
inline constexpr int VOXDB_UNIT_OFF_DIPHONE = 12; /* u32 index position of its diphone */
/* The first records ended here: a reader accepts records this long and then
** takes the phone boundary to lie at half the unit's length. */
inline constexpr int VOXDB_UNIT_RECORD_MIN_SIZE = 16;
inline constexpr int VOXDB_UNIT_OFF_BOUNDARY = 16; /* u32 samples from the unit's start to the
                                                      boundary of its two phones, <= its length */
inline constexpr int VOXDB_UNIT_RECORD_SIZE = 20;  /* what the writer writes */

static_assert(VOXDB_UNIT_OFF_BOUNDARY == VOXDB_UNIT_RECORD_MIN_SIZE &&
                  VOXDB_UNIT_OFF_BOUNDARY + 4 == VOXDB_UNIT_RECORD_SIZE,
              "the boundary lengthens the first unit records");

/* --------------------------------------------- section E: phone records */

/* Two per unit, the left phone then the right one: the fields of a
** PhoneContext in its order, texts as u32 offsets into the string pool. */
inline constexpr int VOXDB_PHONE_OFF_MEASURE = 0; /* f32 */
inline constexpr int VOXDB_PHONE_OFF_TEXTS = 4;   /* the texts' pool offsets */
inline constexpr int VOXDB_PHONE_TEXT_BYTES = 4;
inline constexpr int VOXDB_PHONE_TEXTS = 13;
inline constexpr int VOXDB_PHONE_OFF_BYTES = 56;  /* the byte fields */
inline constexpr int VOXDB_PHONE_BYTES = 18;
                                                  /* 74..79: 0 */
inline constexpr int VOXDB_PHONE_RECORD_SIZE = 80;

/* ORDER: the texts of a phone record, as PhoneContext lists them. */
inline constexpr const char *PhoneContext::*kVoxdbPhoneTexts[] = {
    &PhoneContext::far_name_1,        &PhoneContext::near_name_1, &PhoneContext::name,
    &PhoneContext::near_name_2,       &PhoneContext::far_name_2,  &PhoneContext::label,
    &PhoneContext::near_word_class_1, &PhoneContext::word_class,  &PhoneContext::near_word_class_2,
    &PhoneContext::endtone,           &PhoneContext::vc,          &PhoneContext::cvox,
    &PhoneContext::ctype,
};

/* ORDER: the bytes of a phone record, as PhoneContext lists them. */
inline constexpr std::uint8_t PhoneContext::*kVoxdbPhoneBytes[] = {
    &PhoneContext::pos_a_start, &PhoneContext::pos_a_end,   &PhoneContext::pos_a_span,
    &PhoneContext::match_a,     &PhoneContext::pos_b_start, &PhoneContext::pos_b_end,
    &PhoneContext::edge_a,      &PhoneContext::edge_b,      &PhoneContext::match_b,
    &PhoneContext::match_c,     &PhoneContext::label_level, &PhoneContext::match_d,
    &PhoneContext::edge_c,      &PhoneContext::edge_d,      &PhoneContext::match_e,
    &PhoneContext::match_f,     &PhoneContext::edge_e,      &PhoneContext::edge_f,
};

static_assert(sizeof kVoxdbPhoneTexts / sizeof kVoxdbPhoneTexts[0] == VOXDB_PHONE_TEXTS &&
                  sizeof kVoxdbPhoneBytes / sizeof kVoxdbPhoneBytes[0] == VOXDB_PHONE_BYTES,
              "one table entry per field");
static_assert(VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * VOXDB_PHONE_TEXTS ==
                      VOXDB_PHONE_OFF_BYTES &&
                  VOXDB_PHONE_OFF_BYTES + VOXDB_PHONE_BYTES <= VOXDB_PHONE_RECORD_SIZE,
              "phone record fields in sequence");

/* ---------------------------------------------- section F: join frames */

/* Two per unit, at its start then at its end: a JoinFrame byte for byte. */
inline constexpr int VOXDB_JOIN_OFF_LEVEL = 0;    /* u16 */
                                                  /* 2..7: 0 */
inline constexpr int VOXDB_JOIN_OFF_GRADE = 8;    /* i16 */
inline constexpr int VOXDB_JOIN_OFF_PARAM_A = 10; /* u16 */
inline constexpr int VOXDB_JOIN_OFF_PARAM_B = 12; /* i16 */
inline constexpr int VOXDB_JOIN_OFF_PARAM_C = 14; /* u16 */
inline constexpr int VOXDB_JOIN_OFF_COEFFS = 16;  /* VOXDB_JOIN_COEFFS u8 */
inline constexpr int VOXDB_JOIN_COEFFS = 16;
inline constexpr int VOXDB_JOIN_RECORD_SIZE = 32;

static_assert(VOXDB_JOIN_OFF_COEFFS + VOXDB_JOIN_COEFFS == VOXDB_JOIN_RECORD_SIZE,
              "the coefficients end the join frame");

/* ------------------------------------------ section G: unit audio records */

/* Every record starts with its pieces; what follows depends on the codec. */
inline constexpr int VOXDB_AUDIO_OFF_COUNT = 0; /* u16 number of pieces */
inline constexpr int VOXDB_AUDIO_OFF_ENDS = 2;  /* u16 end of each piece, in samples */
inline constexpr int VOXDB_AUDIO_END_BYTES = 2;
inline constexpr int VOXDB_MAX_PIECES = 65535;
inline constexpr int VOXDB_MAX_UNIT_SAMPLES = 65535;

/* VOXDB_PCM16 then: the unit's samples, i16 each. */
inline constexpr int VOXDB_PCM16_SAMPLE_BYTES = 2;

/* VOXDB_VORBIS then: a u32 packet count, and the packets, each after a u16
** length, filling the record. */
inline constexpr int VOXDB_VORBIS_COUNT_BYTES = 4;
inline constexpr int VOXDB_VORBIS_LENGTH_BYTES = 2;
inline constexpr int VOXDB_VORBIS_MAX_PACKET = 65535;

/* VOXDB_VORBIS_SCRAMBLED and VOXDB_SILK_SCRAMBLED then: where the payload
** lies in the file. */
inline constexpr int VOXDB_FILE_OFF_SKIP = 0;         /* u16 decoded samples to drop */
inline constexpr int VOXDB_FILE_OFF_PAYLOAD = 2;      /* u32 offset from the file's start */
inline constexpr int VOXDB_FILE_OFF_PAYLOAD_SIZE = 6; /* u32 bytes */
inline constexpr int VOXDB_FILE_FIELDS_BYTES = 10;

/* ------------------------------------------------------------- payloads */

/* VOXDB_VORBIS_SCRAMBLED: packets, each after a u8 length. */
inline constexpr int VOXDB_VORBIS12_LENGTH_BYTES = 1;
inline constexpr int VOXDB_VORBIS_MAX_PACKET_12 = 255;

/* VOXDB_SILK_SCRAMBLED: stand-in SILK packets, each after a u16 length. A
** packet is a u8 frame count, then per frame a u16 sample count and that
** many i16 samples. */
inline constexpr int VOXDB_SILK_LENGTH_BYTES = 2;
inline constexpr int VOXDB_SILK_MAX_PACKET = 1024; /* bytes */
inline constexpr int VOXDB_SILK_MAX_FRAMES = 5;    /* frames per packet */
inline constexpr int VOXDB_SILK_MAX_FRAME = 4800;  /* samples per frame */

/* The setup section (kinds 8 and 12): the three Vorbis header packets, each
** after a u16 length; for kind 12 scrambled as one block. */
inline constexpr int VOXDB_SETUP_PACKETS = 3;
inline constexpr int VOXDB_SETUP_LENGTH_BYTES = 2;

#endif
