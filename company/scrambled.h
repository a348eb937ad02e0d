// SPDX-License-Identifier: GPL-3.0-or-later
// Texts kept scrambled in the program file (the maker's texts and the two
// heading texts): scrambled while compiling, unscrambled only when drawn.
// Used by company/company.cpp and the main menu's maker texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace torv {

// Byte i is the plain byte XOR a key that changes with i, so no run of the
// plain text appears in the program file.
template <std::size_t N>
struct ScrambledText {
  std::array<std::uint8_t, N> bytes{};
};

constexpr std::uint8_t scramble_key(std::size_t i) {
  return static_cast<std::uint8_t>(0xA7 ^ ((i * 29 + 11) & 0xFF));
}

// Scrambles a literal while compiling; the plain literal is not emitted.
template <std::size_t N>
consteval ScrambledText<N - 1> scramble(const char (&plain)[N]) {
  ScrambledText<N - 1> t;
  for (std::size_t i = 0; i + 1 < N; ++i)
    t.bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ scramble_key(i));
  return t;
}

template <std::size_t N>
std::string unscramble(const ScrambledText<N>& t) {
  std::string out(N, ' ');
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(t.bytes[i] ^ scramble_key(i));
  return out;
}

}  // namespace torv
