/*
** Fuzz target: arbitrary bytes as a voice database file. The bytes are
** loaded as the plug-in loads a database, and every unit audio record that
** the index and the host tables reach is decoded, as a host would.
**
** Build and run: scripts/fuzz.sh [SECONDS]
*/
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/features.h"
#include "engine/unit_reader.h"
#include "gen/voice_identity.h"
#include "voxdb/voxdb.h"

namespace {

/* Writes the bytes to an anonymous in-memory file; returns its descriptor. */
int memory_file(const std::uint8_t *data, std::size_t size) {
  int fd = memfd_create("voxdb-fuzz", 0);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  int fd = memory_file(data, size);
  if (fd < 0) return 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  Features *settings = new_feature_list();
  put_text_feature(settings, "name", kVoiceName);
  put_text_feature(settings, "checksum", kVoiceChecksum);
  const DiphoneDb *db = load_diphonedb(settings, path.c_str());
  if (db != nullptr) {
    UnitTables tables;
    if (unit_tables_open(db, &tables, nullptr, 0)) {
      UnitAudioReader *reader = unit_reader_open(db);
      if (reader != nullptr) {
        for (std::uint32_t u = 0; u < tables.unit_count; ++u)
          host_track_free(unit_reader_decode(reader, &tables, u));
        unit_reader_free(reader);
      }
    }
  }
  delete_feature_list(settings); /* releases the database */
  close(fd);
  return 0;
}
