/*
** The reference host's unit tables and unit audio reader. Every number is
** read byte by byte from the mapping, and every offset is checked against
** the section it points into before it is used.
*/
#include "engine/unit_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "core/registry.h"
/* The file's layout only: the host reads the tables itself. */
#include "voxdb/format.h"

namespace {

// Low byte first, whatever the host's own byte order and however the address is aligned: the bytes
// 34 12 (hex) give 0x1234.
std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t *p) {
  // The second pair is widened before the shift, so a top bit set in it cannot overflow a signed
  // int.
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

// Writes the reason if the caller gave room for one, cut to len with its NUL, and gives 0 so that
// a check can fail in one return statement.
int fail(char *error, std::size_t len, const char *why) {
  if (error != nullptr && len > 0) std::snprintf(error, len, "%s", why);
  return 0;
}

// The string is not copied: the pointer leads into section A and lasts only as long as the
// database's mapping. The pool's last byte is NUL, so a string starting anywhere within it ends
// within it.
const char *text(const UnitTables *t, const std::uint8_t *field) {
  std::uint32_t off = u32(field);
  return off < t->strings_size ? t->strings + off : t->strings; /* checked at open */
}

// Builds the phone from its record in section E. The texts stay pointers into the pool, so the
// result must not outlive the database.
void fill_phone(const UnitTables *t, const std::uint8_t *r, PhoneContext *p) {
  std::memset(p, 0, sizeof *p);
  std::uint32_t bits = u32(r + VOXDB_PHONE_OFF_MEASURE);
  // The bits are copied, not converted: an assignment would turn the integer's value into the
  // measure.
  std::memcpy(&p->measure, &bits, sizeof bits);
  // The member tables follow the record's order: slot k of the record goes to the member at place
  // k, so the two must change together.
  for (int k = 0; k < VOXDB_PHONE_TEXTS; ++k)
    p->*kVoxdbPhoneTexts[k] = text(t, r + VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * k);
  for (int k = 0; k < VOXDB_PHONE_BYTES; ++k)
    p->*kVoxdbPhoneBytes[k] = r[VOXDB_PHONE_OFF_BYTES + k];
}

// Grade and param_b are signed, so the bytes FE FF give -2 there but 65534 in the unsigned fields.
// The coefficients are single bytes and need no reordering.
void fill_join(const std::uint8_t *r, JoinFrame *j) {
  std::memset(j, 0, sizeof *j);
  j->level = static_cast<std::uint16_t>(u16(r + VOXDB_JOIN_OFF_LEVEL));
  j->grade = static_cast<std::int16_t>(u16(r + VOXDB_JOIN_OFF_GRADE));
  j->param_a = static_cast<std::uint16_t>(u16(r + VOXDB_JOIN_OFF_PARAM_A));
  j->param_b = static_cast<std::int16_t>(u16(r + VOXDB_JOIN_OFF_PARAM_B));
  j->param_c = static_cast<std::uint16_t>(u16(r + VOXDB_JOIN_OFF_PARAM_C));
  std::memcpy(j->coeffs, r + VOXDB_JOIN_OFF_COEFFS, VOXDB_JOIN_COEFFS);
}

/* Asks the kernel to map the pages of [p, p + n) of the database's mapping
** at once: the checks below read every one of them, and one request costs
** less than a page fault for each few. Only a hint; a refusal changes
** nothing. */
void prefault(const std::uint8_t *p, std::size_t n) {
#ifdef MADV_POPULATE_READ
  // Asked of the system once; the mask below relies on a page size being a power of two.
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // madvise wants an address at a page's start. With pages of 4096, 0x12345 goes down to 0x12000,
  // and the length grows by the 0x345 bytes skipped.
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  ::madvise(reinterpret_cast<void *>(from), reinterpret_cast<std::uintptr_t>(p) + n - from, MADV_POPULATE_READ);
#else
  (void)p, (void)n;
#endif
}

/* The size of the section whose pair lies at field of the file header. */
std::uint32_t section_size(const std::uint8_t *header, int field) {
  return u32(header + field + VOXDB_SECTION_OFF_SIZE);
}

}  // namespace

// Checks the whole of the tables before handing them out; gives 1, or 0 with the reason in error.
// The work is done in a local copy, so after a failure *out is all zero and its unit count of 0
// makes the accessors refuse any id.
int unit_tables_open(const DiphoneDb *db, UnitTables *out, char *error, std::size_t errlen) {
  std::memset(out, 0, sizeof *out);
  if (db == nullptr || db->voxdb == nullptr) return fail(error, errlen, "no database");
  const VoxDb *v = db->voxdb;
  /* The VoxDb gives A's size only; D to G's sizes come from the header. */
  std::uint8_t h[VOXDB_HEADER_SIZE];
  std::FILE *f = std::fopen(v->path, "rb");
  if (f == nullptr) return fail(error, errlen, "cannot open the database file");
  std::size_t got = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (got != sizeof h) return fail(error, errlen, "database header unreadable");
  std::uint32_t d_size = section_size(h, VOXDB_OFF_D), e_size = section_size(h, VOXDB_OFF_E);
  std::uint32_t f_size = section_size(h, VOXDB_OFF_F), g_size = section_size(h, VOXDB_OFF_G);
  std::uint32_t index_size = section_size(h, VOXDB_OFF_INDEX);

  const std::uint8_t *a = v->a_data;
  // The size comes first, since the magic and the header fields after it are read straight from
  // the section.
  if (v->a_size < VOXDB_A_HEADER_SIZE ||
      std::memcmp(a + VOXDB_A_OFF_MAGIC, kVoxdbTablesMagic, sizeof kVoxdbTablesMagic) != 0)
    return fail(error, errlen, "section A holds no unit tables");
  if (u32(a + VOXDB_A_OFF_VERSION) != VOXDB_TABLES_VERSION)
    return fail(error, errlen, "unit tables of another version");
  UnitTables t{};
  t.db = db;
  t.unit_count = u32(a + VOXDB_A_OFF_UNIT_COUNT);
  t.diphone_count = u32(a + VOXDB_A_OFF_DIPHONE_COUNT);
  t.unit_stride = u32(a + VOXDB_A_OFF_UNIT_STRIDE);
  t.phone_stride = u32(a + VOXDB_A_OFF_PHONE_STRIDE);
  t.join_stride = u32(a + VOXDB_A_OFF_JOIN_STRIDE);
  std::uint32_t pool = u32(a + VOXDB_A_OFF_POOL_OFFSET);
  t.strings_size = u32(a + VOXDB_A_OFF_POOL_SIZE);
  t.g_size = g_size;
  // A larger stride is accepted, as records are stepped over by stride and read by field offset.
  // The unit record's lower minimum admits records that lack the boundary field.
  if (t.unit_stride < VOXDB_UNIT_RECORD_MIN_SIZE || t.phone_stride < VOXDB_PHONE_RECORD_SIZE ||
      t.join_stride < VOXDB_JOIN_RECORD_SIZE)
    return fail(error, errlen, "unit table records too small");
  // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass. The empty
  // pool is refused before its last byte is looked at.
  if (std::uint64_t{pool} + t.strings_size > v->a_size || t.strings_size == 0 ||
      a[pool + t.strings_size - 1] != 0)
    return fail(error, errlen, "string pool outside section A or not NUL-terminated");
  t.strings = reinterpret_cast<const char *>(a + pool);
  // Sizes must match exactly. Units have two phone records and two join records, so 1000 units
  // with a phone stride of 40 need 80000 bytes in E.
  if (std::uint64_t{t.unit_count} * t.unit_stride != d_size ||
      2 * std::uint64_t{t.unit_count} * t.phone_stride != e_size ||
      2 * std::uint64_t{t.unit_count} * t.join_stride != f_size)
    return fail(error, errlen, "sections D, E, F disagree with the unit count");
  if (t.diphone_count != db->index_count || index_size / VOXDB_INDEX_RECORD_SIZE != db->index_count)
    return fail(error, errlen, "index and unit tables disagree on the diphone count");

  /* Checked once here, so the accessors only test ids. */
  for (std::uint32_t k = 0; k < db->index_count; ++k) {
    const std::uint8_t *r = db->index + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE;
    // A range may end exactly at the table's end: of 100 units, first 98 with count 2 passes and
    // count 3 does not.
    if (std::uint64_t{u32(r + VOXDB_INDEX_OFF_FIRST)} + u32(r + VOXDB_INDEX_OFF_COUNT) >
        t.unit_count)
      return fail(error, errlen, "an index record names units past the unit table");
  }
  // Only D and E are read through by the loop below; F is checked by its size alone, and G through
  // the offsets in D.
  prefault(db->d_data, d_size);
  prefault(db->e_data, e_size);
  for (std::uint32_t u = 0; u < t.unit_count; ++u) {
    const std::uint8_t *r = db->d_data + std::size_t{u} * t.unit_stride;
    if (std::uint64_t{u32(r + VOXDB_UNIT_OFF_RECORD)} + u32(r + VOXDB_UNIT_OFF_SIZE) > g_size)
      return fail(error, errlen, "a unit's audio record lies outside section G");
    // The field is read only where the stride has room for it; in shorter records those bytes
    // would belong to the next unit. A boundary equal to the sample count passes.
    if (t.unit_stride >= VOXDB_UNIT_RECORD_SIZE &&
        u32(r + VOXDB_UNIT_OFF_BOUNDARY) > u32(r + VOXDB_UNIT_OFF_SAMPLES))
      return fail(error, errlen, "a unit's phone boundary lies past its end");
    // Unit u's left phone is record 2u and its right one 2u + 1, the order unit_tables_phones
    // relies on.
    for (int side = 0; side < 2; ++side) {
      const std::uint8_t *p = db->e_data + (2 * std::size_t{u} + side) * t.phone_stride;
      for (int k = 0; k < VOXDB_PHONE_TEXTS; ++k)
        if (u32(p + VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * k) >= t.strings_size)
          return fail(error, errlen, "a phone record's text lies outside the string pool");
    }
  }
  *out = t;
  return 1;
}

// A binary search, so the index must be sorted by the names' bytes. Gives the record's place,
// which unit_tables_diphone_units takes, or -1.
std::int32_t unit_tables_find_diphone(const UnitTables *t, const char *name) {
  std::size_t want = std::strlen(name);
  if (want >= VOXDB_INDEX_NAME_BYTES) return -1; /* names and their NUL fit 10 bytes */
  std::uint32_t lo = 0, hi = t->diphone_count;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    const std::uint8_t *r = t->db->index + std::size_t{mid} * VOXDB_INDEX_RECORD_SIZE;
    /* Bytes up to and with the wanted NUL: a shorter record name sorts first. */
    int c = std::memcmp(name, r, want + 1);
    if (c == 0) return static_cast<std::int32_t>(mid);
    if (c < 0) hi = mid; else lo = mid + 1;
  }
  return -1;
}

// A diphone with no units still gives 1, with *count 0. On 0 the outputs are left untouched.
int unit_tables_diphone_units(const UnitTables *t, std::uint32_t diphone, std::uint32_t *first,
                              std::uint32_t *count) {
  if (diphone >= t->diphone_count) return 0;
  const std::uint8_t *r = t->db->index + std::size_t{diphone} * VOXDB_INDEX_RECORD_SIZE;
  *first = u32(r + VOXDB_INDEX_OFF_FIRST);
  *count = u32(r + VOXDB_INDEX_OFF_COUNT);
  return 1;
}

// *record points into the mapped section G, not to a copy. The sample count and diphone may be
// declined with null; record and size may not.
int unit_tables_audio(const UnitTables *t, std::uint32_t unit, const std::uint8_t **record,
                      std::uint32_t *size, std::uint32_t *samples, std::uint32_t *diphone) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->d_data + std::size_t{unit} * t->unit_stride;
  *record = t->db->g_data + u32(r + VOXDB_UNIT_OFF_RECORD);
  *size = u32(r + VOXDB_UNIT_OFF_SIZE);
  if (samples != nullptr) *samples = u32(r + VOXDB_UNIT_OFF_SAMPLES);
  if (diphone != nullptr) *diphone = u32(r + VOXDB_UNIT_OFF_DIPHONE);
  return 1;
}

// The boundary is counted in samples from the unit's start. Without the field, a unit of 501
// samples gives 250.
int unit_tables_boundary(const UnitTables *t, std::uint32_t unit, std::uint32_t *boundary) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->d_data + std::size_t{unit} * t->unit_stride;
  /* Records without the field are the first ones, cut in the middle. */
  *boundary = t->unit_stride >= VOXDB_UNIT_RECORD_SIZE ? u32(r + VOXDB_UNIT_OFF_BOUNDARY)
                                                       : u32(r + VOXDB_UNIT_OFF_SAMPLES) / 2;
  return 1;
}

// Either side may be null when only the other is wanted, which saves filling it.
int unit_tables_phones(const UnitTables *t, std::uint32_t unit, PhoneContext *left,
                       PhoneContext *right) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->e_data + 2 * std::size_t{unit} * t->phone_stride;
  if (left != nullptr) fill_phone(t, r, left);
  if (right != nullptr) fill_phone(t, r + t->phone_stride, right);
  return 1;
}

// Start lies before end in section F. A join between two units compares the earlier one's end with
// the later one's start.
int unit_tables_joins(const UnitTables *t, std::uint32_t unit, JoinFrame *start, JoinFrame *end) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->f_data + 2 * std::size_t{unit} * t->join_stride;
  if (start != nullptr) fill_join(r, start);
  if (end != nullptr) fill_join(r + t->join_stride, end);
  return 1;
}

UnitAudioReader *unit_reader_open(const DiphoneDb *db) {
  if (db == nullptr || db->voxdb == nullptr) return nullptr;
  // Zeroed, so that unit_reader_free can tell which parts of a half-opened reader exist.
  auto *reader = static_cast<UnitAudioReader *>(std::calloc(1, sizeof(UnitAudioReader)));
  if (reader == nullptr) return nullptr;
  reader->voxdb = db->voxdb;
  reader->file = std::fopen(db->voxdb->path, "rb");
  if (reader->file == nullptr) {
    // Freed directly, since the codec has not been opened yet and unit_reader_free would call its
    // close.
    std::free(reader);
    return nullptr;
  }
  // A codec without an open function needs no setup. After a failed open, codec_close still runs
  // through unit_reader_free, so it must cope with such a reader.
  if (db->voxdb->codec_open != nullptr && db->voxdb->codec_open(reader) != 1) {
    unit_reader_free(reader);
    return nullptr;
  }
  return reader;
}

// The record comes from t and the codec from reader, so both must belong to the same database.
// Gives null for a null reader or a unit out of range, else whatever the codec returns.
Track *unit_reader_decode(UnitAudioReader *reader, const UnitTables *t, std::uint32_t unit) {
  const std::uint8_t *record;
  std::uint32_t size;
  if (reader == nullptr || !unit_tables_audio(t, unit, &record, &size, nullptr, nullptr))
    return nullptr;
  return reader->voxdb->codec_decode(reader, record, size);
}

void unit_reader_free(UnitAudioReader *reader) {
  if (reader == nullptr) return;
  // The codec closes first, while the reader and its file are still usable.
  if (reader->voxdb != nullptr && reader->voxdb->codec_close != nullptr)
    reader->voxdb->codec_close(reader);
  if (reader->file != nullptr) std::fclose(reader->file);
  std::free(reader);
}

void host_track_free(Track *track) { val_release_track(track); }
