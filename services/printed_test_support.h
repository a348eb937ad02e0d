// SPDX-License-Identifier: GPL-3.0-or-later
// Reading printed bytes back in tests of the programs that print through
// the report engine: the sheets (pages ended by form feeds), the lines, and
// the rows of a CSV file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torv::testing {

// The printed sheets: each must end in a line end and its form feed, none
// may start with one (no blank first sheet). The form feeds are removed.
inline std::vector<std::string> printed_sheets(const std::string& bytes) {
  std::vector<std::string> sheets;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t ff = bytes.find('\f', from);
    if (ff == std::string::npos) {
      ADD_FAILURE() << "last page without its form feed: " << bytes.substr(from);
      sheets.push_back(bytes.substr(from));
      break;
    }
    std::string sheet = bytes.substr(from, ff - from);
    EXPECT_TRUE(sheet.size() >= 2 && sheet.compare(sheet.size() - 2, 2, "\r\n") == 0)
        << "form feed not after a whole line: " << sheet;
    sheets.push_back(sheet);
    from = ff + 1;
  }
  return sheets;
}

// The printed lines of every sheet in turn (line ends removed). Every line
// must end in carriage return + line feed, which a printer fed raw needs.
inline std::vector<std::string> printed_lines(const std::string& bytes) {
  std::vector<std::string> out;
  for (const std::string& sheet : printed_sheets(bytes)) {
    std::size_t from = 0;
    while (from < sheet.size()) {
      std::size_t lf = sheet.find('\n', from);
      if (lf == std::string::npos) {
        ADD_FAILURE() << "last line without its end: " << sheet.substr(from);
        lf = sheet.size();
      }
      std::string l = sheet.substr(from, lf - from);
      EXPECT_TRUE(!l.empty() && l.back() == '\r') << "line without CR LF: " << l;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
      from = lf + 1;
    }
  }
  return out;
}

// The rows of a report CSV file, read as a spreadsheet would (RFC 4180:
// quoted fields may hold commas and line ends, quotes doubled, CRLF ends).
inline std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "last row without CRLF";
  return rows;
}

}  // namespace torv::testing
