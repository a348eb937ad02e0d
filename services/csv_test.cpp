// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV form every CSV file of the suite shares: the formula guard, the
// quoting, amounts and dates.
#include "services/csv.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

TEST(Csv, TextsAreGuardedAndQuotedNumbersArePlain) {
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"plain", "plain"},
      {"", ""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+44 1234", "'+44 1234"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\tTAB", "'\tTAB"},
      {"\r=1", "\"'\r=1\""},
      {"=1,2", "\"'=1,2\""},
      {"a=b", "a=b"},
      {"-1234.50", "-1234.50"},
      {"-5", "-5"},
      {"12", "12"},
      {"-", "'-"},
      {"-.5", "'-.5"},
      {"-1.", "'-1."},
      {"1.2.3", "1.2.3"},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
  };
  for (const auto& [cell, written] : cells) EXPECT_EQ(csv_cell(cell), written) << cell;
  std::string line;
  csv_line(line, {"=x", "-3.00", "a,b"});
  EXPECT_EQ(line, "'=x,-3.00,\"a,b\"\r\n");
}

TEST(Csv, AmountsArePoundsAndDatesAreIso) {
  const std::vector<std::pair<std::int64_t, std::string>> amounts = {
      {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123456, "1234.56"}, {-100, "-1.00"}};
  for (const auto& [p, text] : amounts) EXPECT_EQ(csv_decimal(p), text) << p;
  const std::vector<std::pair<std::int32_t, std::string>> dates = {
      {261220, "2026-12-20"}, {991231, "1999-12-31"}, {500101, "1950-01-01"}, {101, "2000-01-01"},
      {240229, "2024-02-29"}, {230229, ""},           {261301, ""},           {0, ""}, {-5, ""}};
  for (const auto& [d, iso] : dates) EXPECT_EQ(csv_date(d), iso) << d;
}

}  // namespace
}  // namespace torv
