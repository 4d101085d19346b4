/*
** Checking a voice database file: the listing of its header, sections and
** index, the validation of every table, record, payload and packet, and the
** decoding of every unit with the plug-in's codecs.
*/
#ifndef CARADEL_TOOLS_VOXDB_CHECK_H
#define CARADEL_TOOLS_VOXDB_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/* Validates the layout of the database bytes (size bytes at file): every
** table, record, payload and packet. Every problem found is appended to
** *problems as one line. When listing is not null, the header, the section
** table and the index are printed there. Returns true when there is no
** problem. Any bytes are safe: nothing is read outside them. */
bool voxdb_check(const std::uint8_t *file, std::size_t size, std::FILE *listing,
                 std::vector<std::string> *problems);

inline bool voxdb_check(const std::vector<std::uint8_t> &file, std::FILE *listing,
                        std::vector<std::string> *problems) {
  return voxdb_check(file.data(), file.size(), listing, problems);
}

/* Checks the file at path as above, mapped rather than read, and when its
** layout is sound opens it as the plug-in does, opens its codec as a host
** does and decodes every unit; a unit that does not decode is a problem
** naming it and its diphone. A path that is no regular file (a FIFO, device
** or directory) is refused before it is opened; that, and a file that
** cannot be opened or mapped, is one problem. */
bool voxdb_check_file(const std::string &path, std::FILE *listing,
                      std::vector<std::string> *problems);

#endif
