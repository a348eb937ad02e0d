// SPDX-License-Identifier: GPL-3.0-or-later
// Money display, date display and typed-date validation.
#include "records/money_date.h"

#include <cstdio>
#include <cstdlib>

namespace torv {

std::string format_money(std::int32_t pence, int width) {
  if (width < 1) return {};
  const bool negative = pence < 0;
  // Widen first: the magnitude of the smallest long does not fit a long.
  const long long magnitude = std::llabs(static_cast<long long>(pence));
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string text = (negative ? "-" : "") + digits.substr(0, digits.size() - 2) + "." +
                     digits.substr(digits.size() - 2);
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) text = std::string("<TOO BIG>").substr(0, w);
  if (text.size() < w) text.insert(0, w - text.size(), ' ');
  return text;
}

std::string format_date(std::int32_t yymmdd) {
  if (yymmdd == 0) return std::string(8, ' ');
  const long long magnitude = std::llabs(static_cast<long long>(yymmdd)) % 1000000;
  char d[8];
  std::snprintf(d, sizeof d, "%06lld", magnitude);
  std::string out;
  out += d[4];
  out += d[5];
  out += '.';
  out += d[2];
  out += d[3];
  out += '.';
  out += d[0];
  out += d[1];
  return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int two_digits(const std::string& t, std::size_t at) {
  return (t[at] - '0') * 10 + (t[at + 1] - '0');
}

}  // namespace

std::int32_t parse_date(const std::string& t) {
  if (t.size() != 6) return 0;
  // Only digits: a letter or punctuation in a date is never a valid date,
  // even where a text comparison of the month would let it pass.
  for (char c : t)
    if (!is_digit(c)) return 0;
  const int dd = two_digits(t, 0);
  const int mm = two_digits(t, 2);
  const int yy = two_digits(t, 4);
  if (mm < 1 || mm > 12) return 0;
  const int year = yy >= 50 ? 1900 + yy : 2000 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int length = (mm == 2 && leap) ? 29 : kDays[mm - 1];
  if (dd < 1 || dd > length) return 0;
  return yy * 10000 + mm * 100 + dd;
}

std::string date_to_ddmmyy(std::int32_t yymmdd) {
  if (yymmdd == 0) return {};
  const std::string shown = format_date(yymmdd);
  return shown.substr(0, 2) + shown.substr(3, 2) + shown.substr(6, 2);
}

std::string run_date_text(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", day % 100, month % 100, year % 100);
  return buf;
}

}  // namespace torv
