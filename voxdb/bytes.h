/*
** Little-endian reads of byte-exact file records, never through a cast
** struct, so no alignment is assumed.
*/
#ifndef CARADEL_VOXDB_BYTES_H
#define CARADEL_VOXDB_BYTES_H

#include <cstdint>

inline std::uint16_t read_u16le(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::int16_t read_i16le(const std::uint8_t *p) {
  return static_cast<std::int16_t>(read_u16le(p));
}

inline std::uint32_t read_u32le(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t read_i32le(const std::uint8_t *p) {
  return static_cast<std::int32_t>(read_u32le(p));
}

#endif
