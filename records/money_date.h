// SPDX-License-Identifier: GPL-3.0-or-later
// The money and date forms every program shares: money as a signed count of
// pence, stored dates as the number YYMMDD (0 = none), typed dates as DDMMYY.
// Used by the run date entry, line entry, amendments and reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace torv {

// Pence as text of exactly `width` characters, right-justified: a point
// before the last two digits, at least one digit before it, a leading '-'
// for negatives ("0.05", "-0.05", "1500.00"). A text longer than the width
// becomes the first `width` characters of "<TOO BIG>" (still right-justified).
// A width below 1 gives the empty text.
std::string format_money(std::int32_t pence, int width);

// A stored date as DD.MM.YY (8 characters); 0 gives eight blanks. Only the
// last six digits of the number are shown.
std::string format_date(std::int32_t yymmdd);

// A typed date DDMMYY as the stored number YYMMDD, or 0 when the text is not
// six digits forming a real date. Years "50" to "99" are 19YY, the others
// 20YY (for the leap-year test only; the stored number keeps two digits).
std::int32_t parse_date(const std::string& ddmmyy);

// A stored date as the typed form DDMMYY ("" for 0).
std::string date_to_ddmmyy(std::int32_t yymmdd);

// Today's date as DD.MM.YY, the form of the run date.
std::string run_date_text(int year, int month, int day);

// "00" .. "99": numbers in long printouts are written two digits at a time.
inline constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();
// The two digits of n (0 .. 99) written at `out`.
inline void put_two_digits(char* out, unsigned n) {
  out[0] = kTwoDigits[2 * n];
  out[1] = kTwoDigits[2 * n + 1];
}
// Writes the last two decimal digits of `n` before `p`; n / 100 is returned.
template <typename U>
U two_digits_before(char*& p, U n) {
  p -= 2;
  put_two_digits(p, static_cast<unsigned>(n % 100));
  return n / 100;
}
// The decimal digits of `n` written backwards ending at `end`, without
// leading zeros; where they begin is returned.
template <typename U>
[[gnu::always_inline]] inline char* write_unsigned(char* end, U n) {
  char* p = end;
  while (n >= 100) n = two_digits_before(p, n);
  if (n >= 10)
    two_digits_before(p, n);
  else
    *--p = static_cast<char>('0' + n);
  return p;
}

}  // namespace torv
