/*
** Diagnostics: log_error and the fatal exit.
*/
#include "core/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void log_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
}

void fatal_exit(void) { std::exit(-1); }
