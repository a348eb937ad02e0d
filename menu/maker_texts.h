// The maker's texts of the main menu program: the logo banner, the terms of
// use and address of the disclaimer screen, and the notice on the run date
// screen. They are kept scrambled in the program and unscrambled only at the
// moment they are drawn. Used by menu/startup.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/kit.h"

namespace torv::menu {

// A text kept scrambled: byte i is the plain byte XOR a key that changes
// with i, so no run of the plain text appears in the program file.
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
Text unscramble(const ScrambledText<N>& t) {
  Text out(N, ' ');
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(t.bytes[i] ^ scramble_key(i));
  return out;
}

// Five rows of the logo banner; '#' stands for a full block cell.
std::vector<Text> logo_rows();
// The subtitle shown framed under the logo.
Text logo_subtitle();
// The notice's title, shown in the top line of its frame.
Text disclaimer_title();
// The terms-of-use notice and the maker's name and address, one entry a
// row (15).
std::vector<Text> disclaimer_lines();
// The four lines of the run date screen's notice (rows 15, 17, 18, 20).
std::array<Text, 4> run_date_notice();

}  // namespace torv::menu
