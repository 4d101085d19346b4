/*
** The web page of caradel serve: the files of cli/web/, built into the
** program by tools/gen/gen_embed.cpp.
*/
#ifndef CARADEL_CLI_SERVE_WEB_H
#define CARADEL_CLI_SERVE_WEB_H

#include <cstddef>

struct WebFile {
  const char *name; /* the file's name in cli/web/ */
  const char *data;
  std::size_t size;
};

extern const WebFile kWebFiles[];
extern const std::size_t kWebFileCount;

#endif
