// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/csv.h"

#include <cstdio>

namespace torv {

bool csv_plain_number(std::string_view cell) {
  std::size_t i = !cell.empty() && cell[0] == '-' ? 1 : 0;
  const std::size_t first_digit = i;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
  if (i == first_digit) return false;
  if (i == cell.size()) return true;
  if (cell[i] != '.') return false;
  const std::size_t after_point = ++i;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
  return i == cell.size() && i > after_point;
}

std::string csv_cell(std::string_view cell) {
  std::string text;
  // A spreadsheet runs a cell that starts with one of these as a formula.
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos &&
      !csv_plain_number(cell))
    text.push_back('\'');
  text.append(cell);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void csv_line(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_cell(cells[i]);
  }
  out += "\r\n";
}

std::string csv_decimal(std::int64_t pence) {
  const bool negative = pence < 0;
  const std::uint64_t a =
      negative ? 0 - static_cast<std::uint64_t>(pence) : static_cast<std::uint64_t>(pence);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(a / 100), static_cast<unsigned long long>(a % 100));
  return buf;
}

std::string csv_date(std::int32_t yymmdd) {
  if (yymmdd <= 0 || yymmdd > 991231) return "";
  const int yy = yymmdd / 10000, month = yymmdd / 100 % 100, day = yymmdd % 100;
  const int year = yy >= 50 ? 1900 + yy : 2000 + yy;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return "";
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return "";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

}  // namespace torv
