// SPDX-License-Identifier: GPL-3.0-or-later
// Money display, date display and typed-date validation as tables.
#include "records/money_date.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

TEST(MoneyDate, FormatMoney) {
  struct Case {
    std::int32_t pence;
    int width;
    std::string shown;
  } cases[] = {
      {0, 10, "      0.00"},
      {-1, 10, "     -0.01"},
      {5, 6, "  0.05"},
      {-5, 6, " -0.05"},
      {12345, 8, "  123.45"},
      {150000, 7, "1500.00"},
      {123456789, 10, "1234567.89"},
      {1234567890, 10, " <TOO BIG>"},
      {-123456789, 11, "-1234567.89"},
      {-123456789, 6, "<TOO B"},            // 11 characters into width 6
      {INT32_MIN, 14, "-21474836.48"},      // padded to 14 below
      {-1234, 6, "-12.34"},
      {100, 3, "<TO"},
      {1, 0, ""},
  };
  for (const auto& c : cases) {
    std::string want = c.shown;
    if (static_cast<int>(want.size()) < c.width) want.insert(0, c.width - want.size(), ' ');
    EXPECT_EQ(format_money(c.pence, c.width), want) << c.pence << " width " << c.width;
  }
}

TEST(MoneyDate, FormatDate) {
  struct Case {
    std::int32_t stored;
    std::string shown;
  } cases[] = {
      {101, "01.01.00"}, {50415, "15.04.05"}, {891231, "31.12.89"},
      {0, "        "},   {890415, "15.04.89"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_date(c.stored), c.shown) << c.stored;
  // Values no valid date produces still give eight characters.
  EXPECT_EQ(format_date(-50415).size(), 8u);
  EXPECT_EQ(format_date(1891231), "31.12.89");
}

TEST(MoneyDate, ParseDate) {
  struct Case {
    const char* typed;
    std::int32_t stored;
  } cases[] = {
      {"290200", 229},     // 2000 is a leap year
      {"290289", 0},       {"290290", 0},  {"290296", 960229}, {"290204", 40229},
      {"290248", 480229},  {"290250", 0},  // 2048 leap, 1950 not (century rule)
      {"310489", 0},       {"300489", 890430}, {"310492", 0},
      {"000000", 0},       {"011390", 0},  {"010090", 0},  {"000190", 0},
      {"32019", 0},        {"3201900", 0}, {"", 0},
      {"311249", 491231},  {"010150", 500101}, {"150603", 30615}, {"010100", 101},
      {"1a0189", 0},       {"010:89", 0},  {" 10189", 0},  {"01018x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.typed), c.stored) << c.typed;
}

TEST(MoneyDate, StoredDatesOfThisCenturySortBelowTheLast) {
  EXPECT_LT(parse_date("010100"), parse_date("311299"));
  EXPECT_EQ(format_date(parse_date("150603")), "15.06.03");
  EXPECT_EQ(date_to_ddmmyy(30615), "150603");
  EXPECT_EQ(run_date_text(2026, 12, 20), "20.12.26");
  EXPECT_EQ(run_date_text(2005, 4, 5), "05.04.05");
}

}  // namespace
}  // namespace torv
