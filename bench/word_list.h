/*
** Word lists of the benchmarks: one word a line.
*/
#ifndef CARADEL_BENCH_WORD_LIST_H
#define CARADEL_BENCH_WORD_LIST_H

#include <fstream>
#include <string>
#include <vector>

/* The lines of path without line ends, empty ones dropped; false when the
** file cannot be read. */
inline bool read_words(const char *path, std::vector<std::string> *words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) words->push_back(std::move(line));
  }
  return true;
}

#endif
