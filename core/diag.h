/*
** Diagnostics: the one message channel (standard error) and the fatal exit
** that ends the process when a contract is broken.
*/
#ifndef CARADEL_CORE_DIAG_H
#define CARADEL_CORE_DIAG_H

/* Formats like printf and writes the result to standard error, adding
** nothing: the format carries its own line end. */
void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Ends the process with status -1 (255) through the normal exit path, so
** exit handlers run and buffered output is flushed. */
[[noreturn]] void fatal_exit(void);

#endif
