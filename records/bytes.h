// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian field access for the record packers: integers and
// fixed-length texts moved byte by byte at a given offset.
// Used by the record layouts here and the packers of company/ and statement/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torv::bytes {

inline void put_i16(std::uint8_t* b, std::size_t off, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  b[off] = static_cast<std::uint8_t>(u & 0xFF);
  b[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

inline std::int16_t get_i16(const std::uint8_t* b, std::size_t off) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)));
}

inline void put_i32(std::uint8_t* b, std::size_t off, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

inline std::int32_t get_i32(const std::uint8_t* b, std::size_t off) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[off + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// Writes the first `width` bytes of `text`, blank padded on the right.
inline void put_text(std::uint8_t* b, std::size_t off, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i)
    b[off + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
}

// The `width` bytes exactly as stored (zero bytes included), so that a record
// read and written again keeps every byte.
inline std::string get_text(const std::uint8_t* b, std::size_t off, std::size_t width) {
  return std::string(b + off, b + off + width);
}

// get_text into a string that keeps its room: no allocation once it has it.
inline void get_text(const std::uint8_t* b, std::size_t off, std::size_t width, std::string& into) {
  into.assign(reinterpret_cast<const char*>(b + off), width);
}

inline void put_char(std::uint8_t* b, std::size_t off, char c) {
  b[off] = static_cast<std::uint8_t>(c);
}

inline char get_char(const std::uint8_t* b, std::size_t off) {
  return static_cast<char>(b[off]);
}

}  // namespace torv::bytes
