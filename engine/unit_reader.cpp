/*
** The reference host's unit tables and unit audio reader. Every number is
** read byte by byte from the mapping, and every offset is checked against
** the section it points into before it is used.
*/
#include "engine/unit_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The table format this host reads. */
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kDirectoryBytes = 48;
constexpr std::uint32_t kMinUnit = 16, kMinPhone = 80, kMinJoin = 32;
constexpr int kIndexFirst = 10, kIndexCount = 14;
constexpr int kPhoneTexts = 4, kPhoneBytes = 56;

std::uint32_t u16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t *p) {
  return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

int fail(char *error, std::size_t len, const char *why) {
  if (error != nullptr && len > 0) std::snprintf(error, len, "%s", why);
  return 0;
}

const char *text(const UnitTables *t, const std::uint8_t *field) {
  std::uint32_t off = u32(field);
  return off < t->strings_size ? t->strings + off : t->strings; /* checked at open */
}

void fill_phone(const UnitTables *t, const std::uint8_t *r, PhoneContext *p) {
  std::memset(p, 0, sizeof *p);
  std::uint32_t bits = u32(r);
  std::memcpy(&p->measure, &bits, sizeof bits);
  /* ORDER: the texts and then the bytes of a phone record follow PhoneContext. */
  const char **texts[] = {&p->far_name_1, &p->near_name_1,       &p->name,
                          &p->near_name_2, &p->far_name_2,       &p->label,
                          &p->near_word_class_1, &p->word_class, &p->near_word_class_2,
                          &p->endtone,    &p->vc,                &p->cvox,
                          &p->ctype};
  for (int k = 0; k < 13; ++k) *texts[k] = text(t, r + kPhoneTexts + 4 * k);
  std::uint8_t *bytes[] = {&p->pos_a_start, &p->pos_a_end, &p->pos_a_span, &p->match_a,
                           &p->pos_b_start, &p->pos_b_end, &p->edge_a,     &p->edge_b,
                           &p->match_b,     &p->match_c,   &p->label_level, &p->match_d,
                           &p->edge_c,      &p->edge_d,    &p->match_e,    &p->match_f,
                           &p->edge_e,      &p->edge_f};
  for (int k = 0; k < 18; ++k) *bytes[k] = r[kPhoneBytes + k];
}

void fill_join(const std::uint8_t *r, JoinFrame *j) {
  std::memset(j, 0, sizeof *j);
  j->level = static_cast<std::uint16_t>(u16(r));
  j->grade = static_cast<std::int16_t>(u16(r + 8));
  j->param_a = static_cast<std::uint16_t>(u16(r + 10));
  j->param_b = static_cast<std::int16_t>(u16(r + 12));
  j->param_c = static_cast<std::uint16_t>(u16(r + 14));
  std::memcpy(j->coeffs, r + 16, 16);
}

}  // namespace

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
  std::uint32_t d_size = u32(h + 76), e_size = u32(h + 84), f_size = u32(h + 92);
  std::uint32_t g_size = u32(h + 100), index_size = u32(h + 68);

  const std::uint8_t *a = v->a_data;
  if (v->a_size < kDirectoryBytes || std::memcmp(a, "CDXH", 4) != 0)
    return fail(error, errlen, "section A holds no unit tables");
  if (u32(a + 4) != kVersion) return fail(error, errlen, "unit tables of another version");
  UnitTables t{};
  t.db = db;
  t.unit_count = u32(a + 8);
  t.diphone_count = u32(a + 12);
  t.unit_stride = u32(a + 16);
  t.phone_stride = u32(a + 20);
  t.join_stride = u32(a + 24);
  std::uint32_t pool = u32(a + 28);
  t.strings_size = u32(a + 32);
  t.g_size = g_size;
  if (t.unit_stride < kMinUnit || t.phone_stride < kMinPhone || t.join_stride < kMinJoin)
    return fail(error, errlen, "unit table records too small");
  if (std::uint64_t{pool} + t.strings_size > v->a_size || t.strings_size == 0 ||
      a[pool + t.strings_size - 1] != 0)
    return fail(error, errlen, "string pool outside section A or not NUL-terminated");
  t.strings = reinterpret_cast<const char *>(a + pool);
  if (std::uint64_t{t.unit_count} * t.unit_stride != d_size ||
      2 * std::uint64_t{t.unit_count} * t.phone_stride != e_size ||
      2 * std::uint64_t{t.unit_count} * t.join_stride != f_size)
    return fail(error, errlen, "sections D, E, F disagree with the unit count");
  if (t.diphone_count != db->index_count || index_size / VOXDB_INDEX_RECORD_SIZE != db->index_count)
    return fail(error, errlen, "index and unit tables disagree on the diphone count");

  /* Checked once here, so the accessors only test ids. */
  for (std::uint32_t k = 0; k < db->index_count; ++k) {
    const std::uint8_t *r = db->index + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE;
    if (std::uint64_t{u32(r + kIndexFirst)} + u32(r + kIndexCount) > t.unit_count)
      return fail(error, errlen, "an index record names units past the unit table");
  }
  for (std::uint32_t u = 0; u < t.unit_count; ++u) {
    const std::uint8_t *r = db->d_data + std::size_t{u} * t.unit_stride;
    if (std::uint64_t{u32(r)} + u32(r + 4) > g_size)
      return fail(error, errlen, "a unit's audio record lies outside section G");
    for (int side = 0; side < 2; ++side) {
      const std::uint8_t *p = db->e_data + (2 * std::size_t{u} + side) * t.phone_stride;
      for (int k = 0; k < 13; ++k)
        if (u32(p + kPhoneTexts + 4 * k) >= t.strings_size)
          return fail(error, errlen, "a phone record's text lies outside the string pool");
    }
  }
  *out = t;
  return 1;
}

std::int32_t unit_tables_find_diphone(const UnitTables *t, const char *name) {
  std::size_t want = std::strlen(name);
  if (want >= kIndexFirst) return -1; /* names and their NUL fit 10 bytes */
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

int unit_tables_diphone_units(const UnitTables *t, std::uint32_t diphone, std::uint32_t *first,
                              std::uint32_t *count) {
  if (diphone >= t->diphone_count) return 0;
  const std::uint8_t *r = t->db->index + std::size_t{diphone} * VOXDB_INDEX_RECORD_SIZE;
  *first = u32(r + kIndexFirst);
  *count = u32(r + kIndexCount);
  return 1;
}

int unit_tables_audio(const UnitTables *t, std::uint32_t unit, const std::uint8_t **record,
                      std::uint32_t *size, std::uint32_t *samples, std::uint32_t *diphone) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->d_data + std::size_t{unit} * t->unit_stride;
  *record = t->db->g_data + u32(r);
  *size = u32(r + 4);
  if (samples != nullptr) *samples = u32(r + 8);
  if (diphone != nullptr) *diphone = u32(r + 12);
  return 1;
}

int unit_tables_phones(const UnitTables *t, std::uint32_t unit, PhoneContext *left,
                       PhoneContext *right) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->e_data + 2 * std::size_t{unit} * t->phone_stride;
  if (left != nullptr) fill_phone(t, r, left);
  if (right != nullptr) fill_phone(t, r + t->phone_stride, right);
  return 1;
}

int unit_tables_joins(const UnitTables *t, std::uint32_t unit, JoinFrame *start, JoinFrame *end) {
  if (unit >= t->unit_count) return 0;
  const std::uint8_t *r = t->db->f_data + 2 * std::size_t{unit} * t->join_stride;
  if (start != nullptr) fill_join(r, start);
  if (end != nullptr) fill_join(r + t->join_stride, end);
  return 1;
}

UnitAudioReader *unit_reader_open(const DiphoneDb *db) {
  if (db == nullptr || db->voxdb == nullptr) return nullptr;
  auto *reader = static_cast<UnitAudioReader *>(std::calloc(1, sizeof(UnitAudioReader)));
  if (reader == nullptr) return nullptr;
  reader->voxdb = db->voxdb;
  reader->file = std::fopen(db->voxdb->path, "rb");
  if (reader->file == nullptr) {
    std::free(reader);
    return nullptr;
  }
  if (db->voxdb->codec_open != nullptr && db->voxdb->codec_open(reader) != 1) {
    unit_reader_free(reader);
    return nullptr;
  }
  return reader;
}

Track *unit_reader_decode(UnitAudioReader *reader, const UnitTables *t, std::uint32_t unit) {
  const std::uint8_t *record;
  std::uint32_t size;
  if (reader == nullptr || !unit_tables_audio(t, unit, &record, &size, nullptr, nullptr))
    return nullptr;
  return reader->voxdb->codec_decode(reader, record, size);
}

void unit_reader_free(UnitAudioReader *reader) {
  if (reader == nullptr) return;
  if (reader->voxdb != nullptr && reader->voxdb->codec_close != nullptr)
    reader->voxdb->codec_close(reader);
  if (reader->file != nullptr) std::fclose(reader->file);
  std::free(reader);
}

void host_track_free(Track *track) {
  if (track == nullptr) return;
  for (std::int32_t i = 0; track->frames != nullptr && i < track->num_frames; ++i)
    std::free(track->frames[i]);
  std::free(track->frames);
  std::free(track->times);
  std::free(track);
}
