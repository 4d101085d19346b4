/*
** Output files of the tools: the one checked write-then-rename, and the
** check that an output path may be replaced at all.
*/
#ifndef CARADEL_TOOLS_OUTPUT_FILE_H
#define CARADEL_TOOLS_OUTPUT_FILE_H

#include <cstddef>
#include <string>

/* Refuses an output path that exists and is not a regular file (a
** directory, device, FIFO or socket), which a rename over it would destroy
** or fail on. A missing path, or a symlink to a regular file, passes.
** Returns true, or false with a message naming path in *error. */
bool output_file_check(const std::string &path, std::string *error);

/* Writes size bytes as the file at path: output_file_check first, then a
** new file beside path (a fresh name, created exclusively, mode 0666 less
** the umask), written, flushed and closed with every error checked, and
** renamed over path. Returns true, or false with a message naming the path;
** path is then as it was and the new file is gone. */
bool output_file_write(const std::string &path, const void *data, std::size_t size,
                       std::string *error);

#endif
