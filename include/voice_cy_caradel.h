/*
** Public interface of the Welsh voice plug-in voice_cy_caradel: the records a
** host engine shares with the plug-in, their type ids, the function shapes
** stored in the voice's features, and the two exported entry points.
**
** Every record is laid out as a plain C struct on a 64-bit little-endian
** target: documented field order, native 8-byte pointers, fixed-width numbers,
** natural alignment. The static assertions at the end of this file fail the
** build when a layout drifts. Usable from C (C11) and C++.
**
** Text is ISO-8859-14 bytes throughout. Every block that crosses between host
** and plug-in comes zero-filled from the process heap (calloc/realloc/free);
** the blocks of one utterance come from its PrivateHeap.
*/
#ifndef VOICE_CY_CARADEL_H
#define VOICE_CY_CARADEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- values */

/* Type ids of value atoms. Always odd; ORDER: the type registry has one entry
** per odd id from 1 to 55 (entry k describes id 2k+1). */
enum {
  VAL_INT = 1,
  VAL_FLOAT = 3,
  VAL_STRING = 5,
  VAL_UTTERANCE = 7,
  VAL_WAVE = 9,
  VAL_TRACK = 11,
  VAL_UNNAMED_13 = 13,   /* empty name, never made */
  VAL_UTTFUNC = 15,
  VAL_FFUNC = 17,
  VAL_RELATION = 19,
  VAL_ITEM = 21,
  VAL_CART = 23,
  VAL_PHONESET = 25,
  VAL_LEXICON = 27,
  VAL_DUR_STATS = 29,
  VAL_DIPHONEDB = 31,
  VAL_NONE_33 = 33,      /* no type */
  VAL_WAVESYNTH = 35,
  VAL_AUDIOTAG = 37,
  VAL_NONE_39 = 39,      /* no type */
  VAL_USERDATA = 41,
  VAL_ITEMFUNC = 43,
  VAL_FEATURES = 45,
  VAL_PHONEFUNC = 47,
  VAL_XSAMPAFUNC = 49,
  VAL_ALLWORDPOSFUNC = 51,
  VAL_ZDUR_CART = 53,
  VAL_VALFUNC = 55
};

#define VAL_TYPE_COUNT 28        /* entries in the type registry */
#define VAL_REFCOUNT_STATIC (-1) /* count of a static constant, never written */

typedef union Val Val;

/* An atom: an int, float, owned text, or pointer to an object of a registered
** type. refcount is the number of holders (0 when fresh). */
typedef struct ValAtom {
  int16_t type;     /* odd type id */
  int16_t refcount; /* holders; -1 for static constants */
  union {
    int32_t i;      /* VAL_INT */
    float f;        /* VAL_FLOAT */
    char *s;        /* VAL_STRING: owned NUL-terminated text, may be null */
    void *p;        /* object types: the object */
  } payload;
} ValAtom;

/* A list cell. Its first 16-bit unit is the low half of `head` (even, since
** every value is at least 2-byte aligned, or 0): that is how cells and atoms
** are told apart. */
typedef struct ValCell {
  Val *head; /* element, or null */
  Val *tail; /* next cell, or null at the end */
} ValCell;

union Val {
  ValAtom atom;
  ValCell cell;
};

/* ------------------------------------------------------------ platform */

/* A heap the host creates for one utterance. alloc returns a zero-filled
** block or null; destroy releases the heap with every block still on it.
** A host may keep anything after the three pointers. */
typedef struct PrivateHeap PrivateHeap;
struct PrivateHeap {
  void *(*alloc)(PrivateHeap *heap, size_t size);
  void (*free)(PrivateHeap *heap, void *block);
  void (*destroy)(PrivateHeap *heap);
};

/* ------------------------------------------------------------- features */

/* Ordered name-to-value list, newest name first. Names are borrowed (never
** copied), values are held once by the list. */
typedef struct FeatureEntry FeatureEntry;
struct FeatureEntry {
  const char *name;   /* NUL-terminated, owned by whoever stored it */
  Val *value;         /* held by the list */
  FeatureEntry *next; /* next older entry, or null */
};

typedef struct Features {
  FeatureEntry *first; /* newest entry, or null */
  PrivateHeap *heap;   /* where entries and the header live; null: process heap */
} Features;

/* ---------------------------------------------------------------- voice */

/* Threads: a Voice and every utterance made with it belong to one thread
** at a time. Making an utterance holds the voice's values (their reference
** counts change), so two threads using one Voice at once corrupt those
** counts; the plug-in takes no lock and leaves serialising to the host.
** Voices registered separately, even from the same directory, share no
** changing state: a host that speaks on N threads registers N voices. */
typedef struct Voice {
  Features *settings;          /* identity, settings, data objects, functions */
  Features *feature_functions; /* item feature functions ("ffunc" values) */
  void *reserved;              /* null; never read or released by the plug-in */
} Voice;

/* ----------------------------------------------------------- utterances */

typedef struct Utterance Utterance;
typedef struct Relation Relation;
typedef struct Item Item;
typedef struct ItemContents ItemContents;

struct Utterance {
  Features *features;          /* the voice's settings reachable here */
  Features *feature_functions; /* name -> "ffunc" value */
  Features *relations;         /* relation name -> "relation" value */
  PrivateHeap *heap;           /* holds every relation, item and contents */
};

struct Relation {
  char *name;           /* process heap, owned by the relation */
  Features *features;
  Utterance *utterance;
  Item *head;           /* first top-level item, or null */
  Item *tail;           /* last top-level item, or null */
};

struct Item {
  ItemContents *contents; /* shared by the object's items in other relations */
  Relation *relation;
  Item *next;
  Item *prev;
  Item *up;               /* parent; set only on a first daughter */
  Item *down;             /* first daughter */
};

struct ItemContents {
  Features *features;  /* the object's features ("name", ...) */
  Features *relations; /* relation name -> "item" value, one per relation */
};

/* ---------------------------------------------------------------- trees */

#define CART_OP_EQUAL 0
#define CART_OP_IN 1
#define CART_OP_LESS 2
#define CART_OP_GREATER 3
#define CART_OP_MATCHES 4
#define CART_OP_LEAF 255

/* One node of a pre-order tree: the yes branch is the next node. */
typedef struct CartNode {
  uint8_t feature_index; /* into Cart.feature_names */
  uint8_t op;            /* CART_OP_* */
  uint16_t no_index;     /* node when the question is false */
  Val *value;            /* operand, or the leaf's answer */
} CartNode;

typedef struct Cart {
  CartNode *nodes;           /* node 0 is the root */
  const char **feature_names;/* feature paths */
} Cart;

/* Duration statistics of a host-supplied fallback model; the array ends with
** a record whose name is null. */
typedef struct DurStat {
  const char *name;
  float mean;
  float sd;
} DurStat;

/* -------------------------------------------------------------- lexicon */

/* An entry table is a flat array of ISO-8859-14 texts. An entry is its
** stored headword (one part-of-speech character, then the word, e.g.
** "0caerdydd"), its pronunciation tokens in spoken order, and a null that
** closes it; a null where an entry would start closes the table. The part
** of speech "0" is unspecified; "*" would answer to any request. Tokens
** are phone names, a vowel's carrying the stress digit "1", and "-"
** between syllables, as "wordtosegments_func" gives them. */
typedef const char *const LexString;

/* The object of the voice's "vox_lexicon" feature, static data of the
** plug-in. Only the name and the entry table are filled; the host gives
** the other fields their meaning. A word is found by its exact bytes, the
** first entry in table order winning. */
typedef struct Lexicon {
  const char *name;           /* "vox_cy_caradel" */
  const void *unused_a[5];    /* null */
  LexString *entries;
  const void *unused_b[2];    /* null */
} Lexicon;

/* ---------------------------------------------------------- unit audio */

/* A unit's samples as frames with end times. */
typedef struct Track {
  void *first;        /* not set or read by the plug-in */
  void *second;       /* not set or read by the plug-in */
  int32_t num_frames;
  int32_t *times;     /* num_frames end times */
  int16_t **frames;   /* num_frames sample buffers */
} Track;

/* An output wave; the plug-in reads and frees only `samples`. */
typedef struct Wave {
  void *host_0;
  void *host_1;
  void *host_2;
  void *host_3;
  int16_t *samples;
} Wave;

/* -------------------------------------------------------- voice database */

/* Codec kinds of a voice database (header field `codec`). */
#define VOXDB_PCM16 2             /* raw samples inside the record */
#define VOXDB_VORBIS 8            /* Vorbis packets inside the record */
#define VOXDB_VORBIS_SCRAMBLED 12 /* scrambled Vorbis packets in the file */
#define VOXDB_SILK_SCRAMBLED 14   /* scrambled SILK packets in the file */

#define VOXDB_HEADER_SIZE 104
#define VOXDB_INDEX_RECORD_SIZE 20 /* diphone name (NUL-terminated) first */

typedef struct UnitAudioReader UnitAudioReader;
typedef struct VoxDb VoxDb;

/* Codec slots of an opened database. open returns 1 when it set the reader's
** decoder, else 0; decode returns a new Track (the caller owns it) or null. */
typedef int32_t (*CodecOpenFn)(UnitAudioReader *reader);
typedef void (*CodecCloseFn)(UnitAudioReader *reader);
typedef Track *(*CodecDecodeFn)(UnitAudioReader *reader, const uint8_t *record,
                                uint32_t record_size /* bytes */);

/* An opened voice database, mapped read-only. Section addresses point into
** the mapping; absent sections are null. */
struct VoxDb {
  char *path;                 /* copy of the path opened */
  char *name;                 /* copy of the header's name */
  struct MappedFile *mapping; /* the plug-in's mapping record */
  int32_t sample_rate;        /* Hz */
  uint32_t checksum;
  const uint8_t *a_data;      /* always set */
  uint32_t a_size;            /* bytes */
  const uint8_t *f_data;
  const uint8_t *e_data;
  const uint8_t *d_data;
  const uint8_t *index;       /* index_count records of 20 bytes */
  uint32_t index_count;
  const uint8_t *g_data;
  CodecOpenFn codec_open;     /* null for VOXDB_PCM16 */
  CodecCloseFn codec_close;   /* null for VOXDB_PCM16 */
  CodecDecodeFn codec_decode;
  const uint8_t *setup_data;  /* null when setup_size is 0 */
  uint32_t setup_size;        /* bytes */
};

/* The object of the voice's "diphonedb" feature. */
typedef struct DiphoneDb {
  const char *name;           /* the VoxDb's name */
  uint32_t checksum;
  uint32_t index_count;
  const uint8_t *index;
  const uint8_t *d_data;
  const uint8_t *e_data;
  const uint8_t *f_data;
  const uint8_t *g_data;
  VoxDb *voxdb;               /* owned */
} DiphoneDb;

/* Created and filled by the host: voxdb and an open file of the same
** database (fopen(path, "rb")), which the reader owns. codec_open sets
** decoder. Released with the plug-in's codec_close, then fclose, then free. */
struct UnitAudioReader {
  VoxDb *voxdb;
  FILE *file;
  void *decoder;
};

/* --------------------------------------------------- unit-selection input */

/* One phone of the utterance or of a recorded unit. Texts are borrowed. */
typedef struct PhoneContext {
  float measure;
  const char *far_name_1;
  const char *near_name_1;
  const char *name;
  const char *near_name_2;
  const char *far_name_2;
  uint8_t pos_a_start;
  uint8_t pos_a_end;
  uint8_t pos_a_span;
  uint8_t unread_0[2];
  uint8_t match_a;
  uint8_t unread_1[2];
  uint8_t pos_b_start;
  uint8_t pos_b_end;
  uint8_t edge_a;
  uint8_t edge_b;
  uint8_t unread_2[2];
  uint8_t match_b;
  uint8_t match_c;
  const char *label;
  uint8_t label_level;
  uint8_t unread_3[3];
  const char *near_word_class_1;
  uint8_t unread_4[4];
  const char *word_class;
  uint8_t match_d;
  uint8_t edge_c;
  uint8_t edge_d;
  uint8_t unread_5[1];
  const char *near_word_class_2;
  uint8_t match_e;
  uint8_t unread_6[3];
  uint8_t match_f;
  uint8_t edge_e;
  uint8_t edge_f;
  uint8_t unread_7[1];
  const char *endtone;
  uint8_t unread_8[4];
  const char *vc;
  const char *cvox;
  const char *ctype;
} PhoneContext;

/* One joinable end of a unit. */
typedef struct JoinFrame {
  uint16_t level;
  uint8_t unread[6];
  int16_t grade;
  uint16_t param_a;
  int16_t param_b;
  uint16_t param_c;
  uint8_t coeffs[16];
} JoinFrame;

typedef int32_t (*TargetCostFn)(const PhoneContext *target_left, const PhoneContext *target_right,
                                const PhoneContext *cand_left, const PhoneContext *cand_right);
typedef int32_t (*JoinCostFn)(const JoinFrame *a, const JoinFrame *b, uint32_t bound);

typedef struct DiphoneEntry {
  const uint8_t *index_record; /* the diphone's index record in the mapping */
  PhoneContext left;
  PhoneContext right;
  JoinCostFn join_cost;        /* for joins inside the right phone */
  int32_t traceback;
  void *host_block;            /* the host's block; freed with the graph */
  void *unset;
} DiphoneEntry;

typedef struct DiphoneGraph {
  DiphoneDb *db;
  void *unset_1;
  TargetCostFn target_cost;
  void *unset_3;
  DiphoneEntry *entries;       /* owned */
  int32_t entry_count;
  void *unset_6;
  void *unset_7;
} DiphoneGraph;

typedef struct DiphoneGraph *(*DiphoneGraphFn)(Voice *voice, const PhoneContext *phones,
                                               int32_t n);

/* The host's synthesis state of one utterance; the plug-in's registry delete
** releases graph, reader, wave, the userdata list with each payload, then
** the object. */
typedef struct WaveSynth {
  UnitAudioReader *reader;
  void *host_1;
  void *host_2;
  Wave *wave;
  void *host_4;
  void *host_5;
  void *host_6;
  Val *userdata;               /* list of "userdata" values */
  DiphoneGraph *graph;
} WaveSynth;

/* ------------------------------------------------------- function shapes */

typedef Utterance *(*UttFunc)(Utterance *utt);           /* "uttfunc" */
typedef Val *(*ItemFunc)(Item *item);                    /* "itemfunc": caller owns */
typedef const Val *(*FeatureFunction)(Item *item);       /* "ffunc": borrowed */
typedef Val *(*XsampaFunc)(const char *transcription);   /* "xsampafunc": caller owns */

/* ---------------------------------------------------------- entry points */

/* Builds the voice whose data lies below voice_dir (may be null). Returns the
** new Voice, or null when the voice database is missing or invalid; nothing
** is left allocated then. Each call gives an independent Voice, for one
** thread at a time (see Voice). */
Voice *register_voice(const char *voice_dir);

/* Releases everything register_voice built. Returns 0 for null, non-zero
** otherwise. */
int32_t unregister_voice(Voice *voice);

typedef Voice *(*RegisterVoiceFn)(const char *voice_dir);
typedef int32_t (*UnregisterVoiceFn)(Voice *voice);

#define VOICE_CY_CARADEL_MODULE "libvoice_cy_caradel.so"

/* ---------------------------------------------------- layout assertions */

#ifdef __cplusplus
#define VCC_ASSERT(c, m) static_assert(c, m)
#else
#define VCC_ASSERT(c, m) _Static_assert(c, m)
#endif

VCC_ASSERT(sizeof(void *) == 8, "64-bit build only");
VCC_ASSERT(sizeof(Val) == 16, "Val size");
VCC_ASSERT(offsetof(ValAtom, type) == 0, "Val.type");
VCC_ASSERT(offsetof(ValAtom, refcount) == 2, "Val.refcount");
VCC_ASSERT(offsetof(ValAtom, payload) == 8, "Val.payload");
VCC_ASSERT(offsetof(ValCell, head) == 0 && offsetof(ValCell, tail) == 8, "cell");
VCC_ASSERT(sizeof(PrivateHeap) == 24, "PrivateHeap size");
VCC_ASSERT(offsetof(PrivateHeap, free) == 8 && offsetof(PrivateHeap, destroy) == 16,
           "PrivateHeap fields");
VCC_ASSERT(sizeof(FeatureEntry) == 24, "FeatureEntry size");
VCC_ASSERT(offsetof(FeatureEntry, value) == 8 && offsetof(FeatureEntry, next) == 16,
           "FeatureEntry fields");
VCC_ASSERT(sizeof(Features) == 16 && offsetof(Features, heap) == 8, "Features");
VCC_ASSERT(sizeof(Voice) == 24, "Voice size");
VCC_ASSERT(offsetof(Voice, feature_functions) == 8 && offsetof(Voice, reserved) == 16,
           "Voice fields");
VCC_ASSERT(sizeof(Utterance) == 32, "Utterance size");
VCC_ASSERT(offsetof(Utterance, feature_functions) == 8 &&
               offsetof(Utterance, relations) == 16 && offsetof(Utterance, heap) == 24,
           "Utterance fields");
VCC_ASSERT(sizeof(Relation) == 40, "Relation size");
VCC_ASSERT(offsetof(Relation, features) == 8 && offsetof(Relation, utterance) == 16 &&
               offsetof(Relation, head) == 24 && offsetof(Relation, tail) == 32,
           "Relation fields");
VCC_ASSERT(sizeof(Item) == 48, "Item size");
VCC_ASSERT(offsetof(Item, relation) == 8 && offsetof(Item, next) == 16 &&
               offsetof(Item, prev) == 24 && offsetof(Item, up) == 32 &&
               offsetof(Item, down) == 40,
           "Item fields");
VCC_ASSERT(sizeof(ItemContents) == 16 && offsetof(ItemContents, relations) == 8,
           "ItemContents");
VCC_ASSERT(sizeof(CartNode) == 16, "CartNode size");
VCC_ASSERT(offsetof(CartNode, op) == 1 && offsetof(CartNode, no_index) == 2 &&
               offsetof(CartNode, value) == 8,
           "CartNode fields");
VCC_ASSERT(sizeof(Cart) == 16 && offsetof(Cart, feature_names) == 8, "Cart");
VCC_ASSERT(offsetof(Lexicon, unused_a) == 8 && offsetof(Lexicon, entries) == 48 &&
               offsetof(Lexicon, unused_b) == 56 && sizeof(Lexicon) == 72,
           "Lexicon");
VCC_ASSERT(sizeof(DurStat) == 16 && offsetof(DurStat, mean) == 8 &&
               offsetof(DurStat, sd) == 12,
           "DurStat");
VCC_ASSERT(sizeof(Track) == 40 && offsetof(Track, num_frames) == 16 &&
               offsetof(Track, times) == 24 && offsetof(Track, frames) == 32,
           "Track");
VCC_ASSERT(offsetof(Wave, samples) == 32, "Wave.samples");
VCC_ASSERT(offsetof(VoxDb, mapping) == 16 && offsetof(VoxDb, sample_rate) == 24 &&
               offsetof(VoxDb, checksum) == 28 && offsetof(VoxDb, a_data) == 32 &&
               offsetof(VoxDb, a_size) == 40 && offsetof(VoxDb, f_data) == 48 &&
               offsetof(VoxDb, index) == 72 && offsetof(VoxDb, index_count) == 80 &&
               offsetof(VoxDb, g_data) == 88 && offsetof(VoxDb, codec_open) == 96 &&
               offsetof(VoxDb, codec_decode) == 112 && offsetof(VoxDb, setup_data) == 120 &&
               offsetof(VoxDb, setup_size) == 128 && sizeof(VoxDb) == 136,
           "VoxDb");
VCC_ASSERT(offsetof(DiphoneDb, checksum) == 8 && offsetof(DiphoneDb, index_count) == 12 &&
               offsetof(DiphoneDb, index) == 16 && offsetof(DiphoneDb, g_data) == 48 &&
               offsetof(DiphoneDb, voxdb) == 56 && sizeof(DiphoneDb) == 64,
           "DiphoneDb");
VCC_ASSERT(offsetof(UnitAudioReader, file) == 8 && offsetof(UnitAudioReader, decoder) == 16 &&
               sizeof(UnitAudioReader) == 24,
           "UnitAudioReader");
VCC_ASSERT(sizeof(PhoneContext) == 168 && offsetof(PhoneContext, far_name_1) == 8 &&
               offsetof(PhoneContext, near_name_1) == 16 && offsetof(PhoneContext, name) == 24 &&
               offsetof(PhoneContext, near_name_2) == 32 &&
               offsetof(PhoneContext, far_name_2) == 40 &&
               offsetof(PhoneContext, pos_a_start) == 48 &&
               offsetof(PhoneContext, pos_a_span) == 50 && offsetof(PhoneContext, match_a) == 53 &&
               offsetof(PhoneContext, pos_b_start) == 56 && offsetof(PhoneContext, edge_b) == 59 &&
               offsetof(PhoneContext, match_b) == 62 && offsetof(PhoneContext, match_c) == 63 &&
               offsetof(PhoneContext, label) == 64 && offsetof(PhoneContext, label_level) == 72 &&
               offsetof(PhoneContext, near_word_class_1) == 80 &&
               offsetof(PhoneContext, word_class) == 96 && offsetof(PhoneContext, match_d) == 104 &&
               offsetof(PhoneContext, edge_d) == 106 &&
               offsetof(PhoneContext, near_word_class_2) == 112 &&
               offsetof(PhoneContext, match_e) == 120 && offsetof(PhoneContext, match_f) == 124 &&
               offsetof(PhoneContext, edge_f) == 126 && offsetof(PhoneContext, endtone) == 128 &&
               offsetof(PhoneContext, vc) == 144 && offsetof(PhoneContext, cvox) == 152 &&
               offsetof(PhoneContext, ctype) == 160,
           "PhoneContext");
VCC_ASSERT(sizeof(JoinFrame) == 32 && offsetof(JoinFrame, grade) == 8 &&
               offsetof(JoinFrame, param_a) == 10 && offsetof(JoinFrame, param_b) == 12 &&
               offsetof(JoinFrame, param_c) == 14 && offsetof(JoinFrame, coeffs) == 16,
           "JoinFrame");
VCC_ASSERT(offsetof(DiphoneEntry, left) == 8 && offsetof(DiphoneEntry, right) == 176 &&
               offsetof(DiphoneEntry, join_cost) == 344 &&
               offsetof(DiphoneEntry, traceback) == 352 &&
               offsetof(DiphoneEntry, host_block) == 360 && sizeof(DiphoneEntry) == 376,
           "DiphoneEntry");
VCC_ASSERT(offsetof(DiphoneGraph, target_cost) == 16 && offsetof(DiphoneGraph, entries) == 32 &&
               offsetof(DiphoneGraph, entry_count) == 40 && sizeof(DiphoneGraph) == 64,
           "DiphoneGraph");
VCC_ASSERT(offsetof(WaveSynth, wave) == 24 && offsetof(WaveSynth, userdata) == 56 &&
               offsetof(WaveSynth, graph) == 64,
           "WaveSynth");

#undef VCC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* VOICE_CY_CARADEL_H */
