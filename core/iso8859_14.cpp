/*
** ISO-8859-14: the upper half differs from Latin-1 in 31 places, where the
** Welsh and Irish letters with circumflex, grave, acute and diaeresis and
** the dotted consonants stand.
*/
#include "core/iso8859_14.h"

namespace {

/* Code points of bytes 0xA0 to 0xFF; bytes below 0xA0 are the same number. */
constexpr std::uint16_t kUpper[96] = {
    /* A0 */ 0x00A0, 0x1E02, 0x1E03, 0x00A3, 0x010A, 0x010B, 0x1E0A, 0x00A7,
    /* A8 */ 0x1E80, 0x00A9, 0x1E82, 0x1E0B, 0x1EF2, 0x00AD, 0x00AE, 0x0178,
    /* B0 */ 0x1E1E, 0x1E1F, 0x0120, 0x0121, 0x1E40, 0x1E41, 0x00B6, 0x1E56,
    /* B8 */ 0x1E81, 0x1E57, 0x1E83, 0x1E60, 0x1EF3, 0x1E84, 0x1E85, 0x1E61,
    /* C0 */ 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    /* C8 */ 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    /* D0 */ 0x0174, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x1E6A,
    /* D8 */ 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x0176, 0x00DF,
    /* E0 */ 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    /* E8 */ 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    /* F0 */ 0x0175, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x1E6B,
    /* F8 */ 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x0177, 0x00FF,
};

// Writes one to three bytes and has no four-byte form, so cp must be below 0x10000, as every entry
// of kUpper is. 0x1E80 becomes E1 BA 80.
void append_utf8(std::string *out, std::uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Returns the length in bytes of the character at i, or 0 when it is malformed; i must lie inside
// in. The first byte settles the length, its own payload bits and the smallest value that length
// may carry. *cp may be overwritten even when 0 is returned, so test the result before using it.
std::size_t utf8_decode(std::string_view in, std::size_t i, std::uint32_t *cp) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(in[k]); };
  std::uint8_t b0 = byte(i);
  std::size_t n;
  std::uint32_t min;
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2, min = 0x80, *cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, min = 0x800, *cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, *cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > in.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (byte(i + k) & 0x3F);
  }
  // min refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and values
  // above 0x10FFFF are refused as well.
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return n;
}

std::uint32_t iso8859_14_to_unicode(std::uint8_t byte) {
  return byte < 0xA0 ? byte : kUpper[byte - 0xA0];
}

// Searches kUpper for the code point: 0x0174 stands at place 48, which gives byte 0xD0. The result
// is -1 when the character set lacks it.
int iso8859_14_from_unicode(std::uint32_t code_point) {
  if (code_point < 0xA0) return static_cast<int>(code_point);
  for (int k = 0; k < 96; ++k)
    if (kUpper[k] == code_point) return 0xA0 + k;
  return -1;
}

// With replacement 0 the first character that cannot be converted ends the work: out then holds
// what came before it, and *replaced is not set.
bool utf8_to_iso8859_14(std::string_view in, std::string *out, Utf8Problem *problem,
                        char replacement, std::size_t *replaced) {
  out->clear();
  out->reserve(in.size());
  std::size_t count = 0, character = 0;
  bool reported = false;
  for (std::size_t i = 0; i < in.size(); ++character) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_decode(in, i, &cp);
    int byte = n != 0 ? iso8859_14_from_unicode(cp) : -1;
    if (byte < 0) {
      // Only the first problem is recorded; 0xFFFFFFFF tells malformed input from a valid
      // character without a counterpart.
      if (!reported && problem != nullptr)
        *problem = Utf8Problem{i, character, n != 0 ? cp : 0xFFFFFFFFu};
      reported = true;
      if (replacement == 0) return false;
      out->push_back(replacement);
      ++count;
      // A malformed sequence is skipped one byte at a time, so E1 41 gives one replacement and
      // then the letter A.
      i += n != 0 ? n : 1;
      continue;
    }
    out->push_back(static_cast<char>(byte));
    i += n;
  }
  if (replaced != nullptr) *replaced = count;
  return true;
}

std::string iso8859_14_to_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : in) append_utf8(&out, iso8859_14_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}
