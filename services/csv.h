// SPDX-License-Identifier: GPL-3.0-or-later
// The one CSV form of every CSV file the suite writes (report files, the VAT
// return's file, torvexport): RFC 4180 quoting, CRLF line ends, UTF-8 text,
// ISO dates, amounts as plain decimals of pounds, and text cells guarded so
// that a spreadsheet never takes them for a formula.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

// True when `cell` is a plain number as the suite writes amounts and counts:
// an optional "-", digits, and optionally a point and digits ("-1234.50").
bool csv_plain_number(std::string_view cell);

// One cell (UTF-8) as written: a text that starts with "=", "+", "-", "@",
// a tab or a carriage return gets an apostrophe before it (so
// "=cmd|' /C calc'!A0" reaches a spreadsheet as text), unless it is a plain
// number; then quoted when it holds a comma, a quote, CR or LF.
std::string csv_cell(std::string_view cell);

// The cells joined by commas, each by csv_cell, and CRLF, added to `out`.
void csv_line(std::string& out, const std::vector<std::string>& cells);

// Pence as a decimal of pounds: "1234.56", "-0.05", "0.00".
std::string csv_decimal(std::int64_t pence);

// A stored date YYMMDD as "2026-04-01" (years 50 to 99 are the 1900s); ""
// for 0 or a number that is not a real date.
std::string csv_date(std::int32_t yymmdd);

}  // namespace torv
