// SPDX-License-Identifier: GPL-3.0-or-later
// The year-end plan on books held in memory: the limits of the layout that
// refuse a date before anything is written, and the offered date.
#include "yearend/new_year.h"

#include <gtest/gtest.h>

namespace torv::yearend {
namespace {

constexpr std::int32_t kYearEnd = 260630;
constexpr std::int32_t kLater = 260701;

CarriedLine carried(std::int32_t date, std::int32_t total, std::int16_t nominal, bool analysed) {
  CarriedLine c;
  c.line.date = date;
  c.line.total = total;
  c.line.nominal = analysed ? -1 : nominal;
  c.line.details = "Line";
  if (analysed) {
    c.line.analysis_rec = 1;  // any record: the plan lays the block out anew
    c.analysis[0].nominal = nominal;
    c.analysis[0].total = total;
  }
  return c;
}

struct Books {
  ClosingBooks b;
  Books() {
    b.nominal.assign(kNominalAccounts, NominalRecord{});
    for (auto& pages : b.pages) pages.resize(2);  // two pages of every account
  }
  // `n` lines on side sd (0 receipts) of account a (1..10), page `page`
  // (0 or 1; -1 the UP page of a bank account); the closing balance follows.
  Books& add(int a, int page, int sd, int n, std::int32_t date, std::int32_t total = 100,
             bool analysed = false, std::int16_t nominal = 1) {
    const auto ai = static_cast<std::size_t>(a - 1);
    auto& lines = page < 0 ? b.up_lines[ai][static_cast<std::size_t>(sd)]
                           : b.pages[ai][static_cast<std::size_t>(page)][static_cast<std::size_t>(sd)];
    for (int i = 0; i < n; ++i) {
      lines.push_back(carried(date, total, nominal, analysed));
      lines.back().line.side = sd == 0 ? 'R' : 'P';
      if (page >= 0) b.closing[ai] += sd == 0 ? total : -total;
    }
    return *this;
  }
};

TEST(YearEndPlan, RefusesADateThatTheLayoutCannotHold) {
  struct Case {
    const char* what;
    Books books;
    const char* refusal;  // "" when the plan can be carried out
  } cases[] = {
      {"999 later lines on one side, from two pages",
       std::move(Books().add(1, 0, 0, 500, kLater).add(1, 1, 0, 499, kLater)), ""},
      {"1000 later lines on one side",
       std::move(Books().add(1, 0, 0, 500, kLater).add(1, 1, 0, 500, kLater)),
       "Bank 1 page 1 receipts would hold 1000 lines, more than 999"},
      {"1000 open bank items on one side",
       std::move(Books().add(2, -1, 1, 400, 251201).add(2, 0, 1, 600, kYearEnd)),
       "Bank 2 unpresented payments would hold 1000 lines, more than 999"},
      {"a line after the date is no open item",
       std::move(Books().add(2, 0, 1, 999, kYearEnd).add(2, 1, 1, 1, kLater)), ""},
      {"more transaction records than the file numbers",
       std::move(Books()
                     .add(1, 0, 0, 470, kLater, 100, true)
                     .add(1, 0, 1, 470, kLater, 100, true)
                     .add(2, 0, 0, 470, kLater, 100, true)
                     .add(2, 0, 1, 470, kLater, 100, true)
                     .add(3, 0, 0, 470, kLater, 100, true)
                     .add(3, 0, 1, 470, kLater, 100, true)
                     .add(4, 0, 0, 470, kLater, 100, true)
                     .add(4, 0, 1, 470, kLater, 100, true)
                     .add(5, 0, 0, 470, kLater, 100, true)
                     .add(5, 0, 1, 470, kLater, 100, true)),
       "carrying needs more transaction records than the file holds (32766)"},
      {"a side total past 32 bits from two pages",
       std::move(Books()
                     .add(6, 0, 0, 1, kLater, 1500000000)
                     .add(6, 0, 1, 1, kLater, 1500000000)
                     .add(6, 1, 0, 1, kLater, 1500000000)
                     .add(6, 1, 1, 1, kLater, 1500000000)),
       "Cash 1 page 1 receipts would total more than a page holds"},
      {"a nominal total past 32 bits",
       std::move(Books()
                     .add(6, 0, 0, 1, kLater, 1500000000, false, 7)
                     .add(7, 0, 0, 1, kLater, 1500000000, false, 7)),
       "nominal account 7 would total more than it holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plan_new_year(c.books.b, kYearEnd).refusal, c.refusal);
  }
}

TEST(YearEndPlan, OffersTheDayBeforeTheAnniversary) {
  struct Case {
    std::int32_t first, offered;
  } cases[] = {
      {260105, 270104}, {260101, 261231}, {260301, 270228},
      {270301, 280229},  // 2028 is a leap year
      {240229, 250228},  // from 29 February: the day before 1 March
      {991231, 1230},    // into the 2000s: 30.12.00
      {101, 1231},       // 01.01.00 gives 31.12.00
  };
  for (const Case& c : cases) EXPECT_EQ(day_before_anniversary(c.first), c.offered) << c.first;
}

}  // namespace
}  // namespace torv::yearend
