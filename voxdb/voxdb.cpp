/*
** The voice database: path rules, opening and checking the header, mapping
** the sections read-only, publication in the voice's settings, the diphone
** index lookup and release.
*/
#include "voxdb/voxdb.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/diag.h"
#include "core/features.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/val.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"
#include "voxdb/unit_audio.h"

namespace {

/* The string feature name, or null when absent. */
const char *text_or_null(const Features *settings, const char *name) {
  return feature_text_or(settings, name, nullptr);
}

/* Decimal text to a signed 32-bit number: white space, sign, digits up to
** the first other character, beyond the range the nearest limit. */
std::int32_t checksum_value(const char *text) {
  Val v{.atom = {VAL_STRING, VAL_REFCOUNT_STATIC, {.s = const_cast<char *>(text)}}};
  return value_to_int(&v);
}

struct Section {
  std::uint32_t offset, size;
};

Section section_at(const std::uint8_t *header, int field) {
  return Section{read_u32le(header + field), read_u32le(header + field + VOXDB_SECTION_OFF_SIZE)};
}

/* Orders the wanted name against a record's name as unsigned bytes, the
** shorter first. A record name runs to its NUL or to the record's end. */
int compare_record_name(const char *want, const std::uint8_t *record) {
  for (int i = 0; i < VOXDB_INDEX_RECORD_SIZE; ++i) {
    unsigned a = static_cast<unsigned char>(want[i]), b = record[i];
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return want[VOXDB_INDEX_RECORD_SIZE] == '\0' ? 0 : 1;
}

}  // namespace

int is_directory(const char *path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

char *voxdb_path(const Features *settings, const char *dir) {
  const char *dbname = text_or_null(settings, "voxdbname");
  if (dbname == nullptr) dbname = text_or_null(settings, "name");
  const char *checksum = text_or_null(settings, "checksum");
  if (dbname == nullptr || checksum == nullptr || dir == nullptr) return nullptr;
  /* Three '/' and the suffix with its NUL. */
  std::size_t n = std::strlen(checksum) + 2 * std::strlen(dbname) + std::strlen(dir) + 3 +
                  sizeof kVoxdbFileSuffix;
  char *path = static_cast<char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(n)));
  std::snprintf(path, n, "%s/%s/%s/%s%s", dir, dbname, checksum, dbname, kVoxdbFileSuffix);
  return path;
}

VoxDb *voxdb_open(const char *path) {
  std::FILE *file = open_file(path, FILE_READ | 8);
  if (file == nullptr) return nullptr;
  std::uint8_t h[VOXDB_HEADER_SIZE];
  if (read_records(file, h, sizeof h, 1) != 1 ||
      std::memcmp(h + VOXDB_OFF_MAGIC, kVoxdbMagic, sizeof kVoxdbMagic) != 0) {
    close_file(file);
    return nullptr;
  }
  /* A name without its NUL in the 32 bytes is no text: refuse the file. */
  if (std::memchr(h + VOXDB_OFF_NAME, '\0', VOXDB_NAME_BYTES) == nullptr) {
    close_file(file);
    return nullptr;
  }
  /* The mapping runs to the largest section end. A section that ends past
  ** the end of the file would fault on its first read: refuse it here. */
  std::uint64_t map_length = 0;
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    Section s = section_at(h, VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * k);
    std::uint64_t end = std::uint64_t{s.offset} + s.size;
    if (end > map_length) map_length = end;
  }
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0 || map_length > static_cast<std::uint64_t>(st.st_size)) {
    close_file(file);
    return nullptr;
  }

  auto *db = static_cast<VoxDb *>(alloc_zeroed(sizeof(VoxDb)));
  db->path = duplicate_text(path);
  db->name = duplicate_text(reinterpret_cast<const char *>(h + VOXDB_OFF_NAME));
  db->sample_rate = read_i32le(h + VOXDB_OFF_SAMPLE_RATE);
  db->checksum = read_u32le(h + VOXDB_OFF_CHECKSUM);
  db->setup_size = section_at(h, VOXDB_OFF_SETUP).size;

  /* Length 0 (every section empty) maps the whole file; such a file then
  ** fails the presence checks of the loader. */
  std::size_t length = map_length != 0 ? static_cast<std::size_t>(map_length)
                                       : static_cast<std::size_t>(st.st_size);
  db->mapping = length != 0 ? map_file_region(path, 0, length) : nullptr;
  close_file(file);
  if (db->mapping == nullptr) {
    voxdb_close(db);
    return nullptr;
  }
  const std::uint8_t *view = db->mapping->data;
  auto place = [view](Section s) -> const std::uint8_t * {
    return s.offset != 0 ? view + s.offset : nullptr;
  };
  Section a = section_at(h, VOXDB_OFF_A), index = section_at(h, VOXDB_OFF_INDEX);
  db->a_data = view + a.offset;
  db->a_size = a.size;
  db->index = place(index);
  if (db->index != nullptr) db->index_count = index.size / VOXDB_INDEX_RECORD_SIZE;
  db->d_data = place(section_at(h, VOXDB_OFF_D));
  db->e_data = place(section_at(h, VOXDB_OFF_E));
  db->f_data = place(section_at(h, VOXDB_OFF_F));
  db->g_data = place(section_at(h, VOXDB_OFF_G));
  if (db->setup_size != 0) db->setup_data = view + section_at(h, VOXDB_OFF_SETUP).offset;

  CodecSlots slots;
  if (!codec_slots_for_kind(read_i32le(h + VOXDB_OFF_CODEC), &slots)) {
    voxdb_close(db);
    return nullptr;
  }
  db->codec_open = slots.open;
  db->codec_close = slots.close;
  db->codec_decode = slots.decode;
  return db;
}

void voxdb_close(VoxDb *db) {
  if (db == nullptr) return;
  if (db->mapping != nullptr) unmap_file_region(db->mapping);
  free_block(db->path);
  free_block(db->name);
  free_block(db);
}

DiphoneDb *load_diphonedb(Features *settings, const char *voice_dir) {
  auto *ddb = static_cast<DiphoneDb *>(alloc_zeroed(sizeof(DiphoneDb)));
  const char *name = text_or_null(settings, "name");
  const char *checksum = text_or_null(settings, "checksum");

  char *built = nullptr;
  const char *path;
  if (voice_dir == nullptr) {
    path = name;
  } else if (is_directory(voice_dir)) {
    built = voxdb_path(settings, voice_dir);
    path = built != nullptr ? built : voice_dir;
  } else {
    path = voice_dir;
  }

  auto fail = [&](VoxDb *db) -> DiphoneDb * {
    voxdb_close(db);
    free_block(ddb);
    free_block(built);
    return nullptr;
  };

  VoxDb *db = voxdb_open(path);
  if (db == nullptr) {
    log_error("**Error: cannot open or incorrect file `%s'\n", path != nullptr ? path : "(null)");
    return fail(nullptr);
  }
  if (name != nullptr && std::strcmp(name, db->name) != 0) return fail(db);
  if (checksum != nullptr && checksum_value(checksum) != static_cast<std::int32_t>(db->checksum))
    return fail(db);

  ddb->name = db->name;
  ddb->checksum = db->checksum;
  ddb->index_count = db->index_count;
  ddb->index = db->index;
  ddb->d_data = db->d_data;
  ddb->e_data = db->e_data;
  ddb->f_data = db->f_data;
  ddb->g_data = db->g_data;
  ddb->voxdb = db;
  if (ddb->index == nullptr || ddb->d_data == nullptr || ddb->e_data == nullptr ||
      ddb->f_data == nullptr || ddb->g_data == nullptr) {
    log_error("**Error: file `%s' lacks needed features\n", path);
    return fail(db);
  }

  put_int_feature(settings, "sample_rate", db->sample_rate);
  put_feature(settings, "diphonedb", make_diphonedb_value(ddb));
  free_block(built);
  return ddb;
}

std::int32_t diphonedb_find(const DiphoneDb *db, const char *name) {
  std::uint32_t lo = 0, hi = db->index_count;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    int c = compare_record_name(name, db->index + std::size_t{mid} * VOXDB_INDEX_RECORD_SIZE);
    if (c == 0) return static_cast<std::int32_t>(mid);
    if (c < 0) hi = mid; else lo = mid + 1;
  }
  return -1;
}

void diphonedb_free(DiphoneDb *db) {
  if (db == nullptr) return;
  voxdb_close(db->voxdb);
  free_block(db);
}
