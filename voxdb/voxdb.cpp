/*
** The voice database: path rules, opening and checking the header, mapping
** the sections read-only, publication in the voice's settings, the diphone
** index lookup and release.
*/
#include "voxdb/voxdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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

/* Text for a message: bytes outside printable ASCII, and '"' and '\\', as
** \xNN, so a hostile name cannot drive the terminal. Cut to fit out_bytes. */
void printable(const char *text, char *out, std::size_t out_bytes) {
  std::size_t at = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
    bool plain = *p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\';
    std::size_t need = plain ? 1 : 4;
    if (at + need >= out_bytes) break;
    if (plain)
      out[at] = static_cast<char>(*p);
    else
      std::snprintf(out + at, 5, "\\x%02x", *p);
    at += need;
  }
  out[at] = '\0';
}

/* printf into reason (reason_bytes bytes). */
__attribute__((format(printf, 3, 4))) void format_reason(char *reason, std::size_t reason_bytes,
                                                         const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reason, reason_bytes, format, ap);
  va_end(ap);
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

VoxDb *voxdb_open(const char *path, char *reason, std::size_t reason_bytes) {
  auto refuse = [&](int fd, auto... args) -> VoxDb * {
    if (fd >= 0) ::close(fd);
    if (reason != nullptr && reason_bytes > 0) format_reason(reason, reason_bytes, args...);
    return nullptr;
  };
  if (path == nullptr) return refuse(-1, "no file name");
  std::int64_t file_size = 0;
  int fd = open_regular_file(path, &file_size);
  if (fd == FILE_NOT_REGULAR) return refuse(-1, "not a regular file");
  if (fd < 0) return refuse(-1, "the file cannot be opened: %s", std::strerror(errno));
  std::uint8_t h[VOXDB_HEADER_SIZE];
  ssize_t got = ::pread(fd, h, sizeof h, 0);
  if (got < 0) return refuse(fd, "the file cannot be read: %s", std::strerror(errno));
  if (got < VOXDB_HEADER_SIZE)
    return refuse(fd, "the file holds %lld bytes, less than the %d-byte header",
                  static_cast<long long>(got), VOXDB_HEADER_SIZE);
  if (std::memcmp(h + VOXDB_OFF_MAGIC, kVoxdbMagic, sizeof kVoxdbMagic) != 0)
    return refuse(fd, "no voice-database magic at the start");
  /* A name without its NUL in the 32 bytes is no text: refuse the file. */
  if (std::memchr(h + VOXDB_OFF_NAME, '\0', VOXDB_NAME_BYTES) == nullptr)
    return refuse(fd, "the voice name has no NUL within its %d bytes", VOXDB_NAME_BYTES);
  std::int32_t codec = read_i32le(h + VOXDB_OFF_CODEC);
  CodecSlots slots;
  if (!codec_slots_for_kind(codec, &slots)) return refuse(fd, "codec kind %d is unknown", codec);
  /* The mapping runs to the largest section end. A section that ends past
  ** the end of the file would fault on its first read: refuse it here. */
  std::uint64_t map_length = 0;
  for (int k = 0; k < VOXDB_SECTION_COUNT; ++k) {
    Section s = section_at(h, VOXDB_OFF_SECTIONS + VOXDB_SECTION_PAIR_BYTES * k);
    std::uint64_t end = std::uint64_t{s.offset} + s.size;
    if (end > static_cast<std::uint64_t>(file_size))
      return refuse(fd, "section %s ends at byte %llu, past the end of the file (%lld bytes)",
                    kVoxdbSectionNames[k], static_cast<unsigned long long>(end),
                    static_cast<long long>(file_size));
    if (end > map_length) map_length = end;
  }
  /* Length 0 (every section empty) maps the whole file; such a file then
  ** fails the presence checks of the loader. */
  std::size_t length = map_length != 0 ? static_cast<std::size_t>(map_length)
                                       : static_cast<std::size_t>(file_size);
  MappedFile *mapping = map_open_file(fd, 0, length);
  if (mapping == nullptr) return refuse(fd, "the file cannot be mapped: %s", std::strerror(errno));

  auto *db = static_cast<VoxDb *>(alloc_zeroed(sizeof(VoxDb)));
  db->path = duplicate_text(path);
  db->name = duplicate_text(reinterpret_cast<const char *>(h + VOXDB_OFF_NAME));
  db->sample_rate = read_i32le(h + VOXDB_OFF_SAMPLE_RATE);
  db->checksum = read_u32le(h + VOXDB_OFF_CHECKSUM);
  db->setup_size = section_at(h, VOXDB_OFF_SETUP).size;
  db->mapping = mapping;
  const std::uint8_t *view = mapping->data;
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

  /* Hosts look for the first line of each refusal as it stands; the second
  ** says which check failed. */
  auto refuse = [&](VoxDb *db, const char *first, const char *why) -> DiphoneDb * {
    log_error(first, path != nullptr ? path : "(null)");
    log_error("**Error: %s\n", why);
    voxdb_close(db);
    free_block(built);
    return nullptr;
  };
  const char *kCannot = "**Error: cannot open or incorrect file `%s'\n";

  char why[320];
  VoxDb *db = voxdb_open(path, why, sizeof why);
  if (db == nullptr) return refuse(nullptr, kCannot, why);
  if (name != nullptr && std::strcmp(name, db->name) != 0) {
    char theirs[VOXDB_NAME_BYTES * 4], ours[VOXDB_NAME_BYTES * 4];
    printable(db->name, theirs, sizeof theirs);
    printable(name, ours, sizeof ours);
    std::snprintf(why, sizeof why, "the file's voice name is \"%s\", not \"%s\"", theirs, ours);
    return refuse(db, kCannot, why);
  }
  if (checksum != nullptr && checksum_value(checksum) != static_cast<std::int32_t>(db->checksum)) {
    std::snprintf(why, sizeof why, "the file's checksum is %u, the voice's is %u", db->checksum,
                  static_cast<std::uint32_t>(checksum_value(checksum)));
    return refuse(db, kCannot, why);
  }
  const struct {
    const std::uint8_t *data;
    int section;
  } needed[] = {{db->index, VOXDB_SECTION_INDEX},
                {db->d_data, VOXDB_SECTION_D},
                {db->e_data, VOXDB_SECTION_E},
                {db->f_data, VOXDB_SECTION_F},
                {db->g_data, VOXDB_SECTION_G}};
  for (const auto &n : needed)
    if (n.data == nullptr) {
      std::snprintf(why, sizeof why, "section %s is absent (offset 0)",
                    kVoxdbSectionNames[n.section]);
      return refuse(db, "**Error: file `%s' lacks needed features\n", why);
    }

  auto *ddb = static_cast<DiphoneDb *>(alloc_zeroed(sizeof(DiphoneDb)));
  ddb->name = db->name;
  ddb->checksum = db->checksum;
  ddb->index_count = db->index_count;
  ddb->index = db->index;
  ddb->d_data = db->d_data;
  ddb->e_data = db->e_data;
  ddb->f_data = db->f_data;
  ddb->g_data = db->g_data;
  ddb->voxdb = db;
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
