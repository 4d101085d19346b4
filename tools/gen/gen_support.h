/*
** Shared pieces of the build-time table generators: reading a UTF-8 data
** file line by line with its line numbers, converting its texts to the
** voice's ISO-8859-14 bytes, and writing them as C++ string literals.
** A generator stops the build with "FILE:LINE: why" on malformed data.
*/
#ifndef CARADEL_TOOLS_GEN_SUPPORT_H
#define CARADEL_TOOLS_GEN_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/iso8859_14.h"

namespace gen {

/* One meaningful line of a data file: '#' starts a comment line, blank lines
** are skipped, trailing white space is cut. */
struct Line {
  int number;
  std::string text;
};

[[noreturn]] inline void fail(const std::string &file, int line, const std::string &why) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, why.c_str());
  std::exit(1);
}

inline std::vector<Line> read_lines(const std::string &path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open");
  std::vector<Line> lines;
  std::string s;
  for (int n = 1; std::getline(in, s); ++n) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos || s[first] == '#') continue;
    lines.push_back({n, s});
  }
  return lines;
}

/* Splits at runs of white space. */
inline std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

/* A code point as at least four hex digits. */
inline std::string hex4(std::uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
  return buf;
}

/* The ISO-8859-14 bytes of a UTF-8 text of the data file; a character the
** encoding lacks, or malformed UTF-8, stops the generator naming its
** position (from 1) in the text. */
inline std::string latin14(const std::string &file, int line, std::string_view utf8) {
  std::string out;
  Utf8Problem p{};
  if (!utf8_to_iso8859_14(utf8, &out, &p)) {
    const std::string where =
        " at position " + std::to_string(p.character + 1) + " of \"" + std::string(utf8) + "\"";
    if (p.code_point == 0xFFFFFFFFu) fail(file, line, "malformed UTF-8" + where);
    fail(file, line, "character U+" + hex4(p.code_point) + where + " is not in ISO-8859-14");
  }
  return out;
}

/* A C++ string literal of bytes: printable ASCII as is, everything else as
** three-digit octal escapes (which, unlike \x, never swallow a following
** digit). */
inline std::string cxx_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

/* Writes the generated source; returns the generator's exit status (0, or 1
** with a message when the file cannot be written). */
inline int write_output(const char *path, const std::string &text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  o.close();
  if (!o) {
    std::fprintf(stderr, "%s: cannot write\n", path);
    return 1;
  }
  return 0;
}

}  // namespace gen

#endif
