/*
** Checking a voice database file: the listing of its header, sections and
** index, and the validation of every table, record, payload and packet.
*/
#ifndef CARADEL_TOOLS_VOXDB_CHECK_H
#define CARADEL_TOOLS_VOXDB_CHECK_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/* Validates the database bytes; every problem found is appended to
** *problems as one line. When listing is not null, the header, the section
** table and the index are printed there. Returns true when there is no
** problem. Any bytes are safe: nothing is read outside the buffer. */
bool voxdb_check(const std::vector<std::uint8_t> &file, std::FILE *listing,
                 std::vector<std::string> *problems);

/* Reads the file at path and checks it as above. A file that cannot be
** read is one problem. */
bool voxdb_check_file(const std::string &path, std::FILE *listing,
                      std::vector<std::string> *problems);

#endif
