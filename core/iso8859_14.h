/*
** ISO-8859-14 (Latin-8, Celtic), the voice's text encoding: conversion of
** single characters and of whole texts from and to UTF-8.
*/
#ifndef CARADEL_CORE_ISO8859_14_H
#define CARADEL_CORE_ISO8859_14_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/* The Unicode code point of an ISO-8859-14 byte. */
std::uint32_t iso8859_14_to_unicode(std::uint8_t byte);

/* The ISO-8859-14 byte of a code point, or -1 when the encoding has none. */
int iso8859_14_from_unicode(std::uint32_t code_point);

/* Decodes the UTF-8 character at in[i] (i < in.size()) into *code_point;
** returns its length in bytes, or 0 when the bytes there are not
** well-formed UTF-8 (overlong forms and surrogates included). */
std::size_t utf8_decode(std::string_view in, std::size_t i, std::uint32_t *code_point);

/* Why a UTF-8 text could not be converted. */
struct Utf8Problem {
  std::size_t offset;       /* byte offset in the UTF-8 input */
  std::size_t character;    /* character position (0-based) */
  std::uint32_t code_point; /* the character, or 0xFFFFFFFF for malformed UTF-8 */
};

/* Converts UTF-8 to ISO-8859-14 into *out. A character the encoding cannot
** hold, or malformed UTF-8, stops the conversion: returns false and fills
** *problem. With replacement non-zero such characters become that byte
** instead, the first one is still reported in *problem, and the result is
** true; *replaced (may be null) counts them. */
bool utf8_to_iso8859_14(std::string_view in, std::string *out, Utf8Problem *problem,
                        char replacement = 0, std::size_t *replaced = nullptr);

/* ISO-8859-14 text as UTF-8. */
std::string iso8859_14_to_utf8(std::string_view in);

#endif
