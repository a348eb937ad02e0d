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
      {"1000 later lines on one side go on to page 2",
       std::move(Books().add(1, 0, 0, 500, kLater).add(1, 1, 0, 500, kLater)), ""},
      {"1000 open bank items on one side",
       std::move(Books().add(2, -1, 1, 400, 251201).add(2, 0, 1, 600, kYearEnd)),
       "Bank 2 has 1000 open payments; its unpresented-items page holds 999"},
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

// Later lines past 999 on a side go on to the next page, as posting would
// put them; every account gets the pages the busiest one needs, in blocks
// of ten, each page opening at the closing balance of the one before.
TEST(YearEndPlan, LaterLinesPastASidesRoomGoOnToTheNextPages) {
  Books books;
  books.add(1, 0, 0, 1000, kLater, 100).add(1, 1, 0, 1000, 260801, 100);  // bank 1: 2000 receipts
  books.add(1, 1, 1, 3, kLater, 50);                                     // and 3 payments
  books.add(7, 0, 1, 2, kLater, 700);                                    // cash 2: 2 payments
  books.add(3, 0, 0, 4, kYearEnd, 25);                                   // bank 3: 4 open items
  const NewYear y = plan_new_year(books.b, kYearEnd);
  ASSERT_EQ(y.refusal, "");
  ASSERT_EQ(y.page_count, 3);
  ASSERT_EQ(y.pages.size(), 30u);
  EXPECT_EQ(y.control.next_free_page, 31);
  EXPECT_EQ(y.carried_lines, 2005);
  EXPECT_EQ(y.carried_items, 4);

  struct Page {
    int rec, page_no, receipts, payments;
    std::int32_t opening, closing;
    int prev, next;
  } pages[] = {
      {1, 1, 999, 3, 0, 99750, 0, 11},       {11, 2, 999, 0, 99750, 199650, 1, 21},
      {21, 3, 2, 0, 199650, 199850, 11, 0},  {7, 1, 0, 2, 0, -1400, 0, 17},
      {17, 2, 0, 0, -1400, -1400, 7, 27},    {27, 3, 0, 0, -1400, -1400, 17, 0},
      {3, 1, 0, 0, 100, 100, 0, 13},         {23, 3, 0, 0, 100, 100, 13, 0},
  };
  for (const Page& e : pages) {
    SCOPED_TRACE(e.rec);
    const PageRecord& pg = y.pages[static_cast<std::size_t>(e.rec - 1)];
    const int account = (e.rec - 1) % 10 + 1;
    EXPECT_EQ(pg.account_type, account <= 5 ? 'B' : 'C');
    EXPECT_EQ(pg.account_no, '0' + (account - 1) % 5 + 1);
    EXPECT_EQ(pg.page_no, e.page_no);
    EXPECT_EQ(pg.receipts_count, e.receipts);
    EXPECT_EQ(pg.payments_count, e.payments);
    EXPECT_EQ(pg.opening_balance, e.opening);
    EXPECT_EQ(pg.closing_balance, e.closing);
    EXPECT_EQ(pg.closing_balance, pg.opening_balance + pg.receipts_total - pg.payments_total);
    EXPECT_EQ(pg.prev_page_rec, e.prev);
    EXPECT_EQ(pg.next_page_rec, e.next);
    // Each side's list runs from its first line to its last, on this page.
    for (int sd = 0; sd < 2; ++sd) {
      int n = 0;
      std::int16_t at = sd == 0 ? pg.receipts_first : pg.payments_first, last = 0;
      while (at != 0) {
        const TranRecord& t = y.tran[static_cast<std::size_t>(at - 1)];
        EXPECT_EQ(t.page_no, e.page_no);
        EXPECT_EQ(t.prev_tran_rec, last);
        last = at;
        at = t.next_tran_rec;
        ++n;
      }
      EXPECT_EQ(n, sd == 0 ? e.receipts : e.payments);
      EXPECT_EQ(last, sd == 0 ? pg.receipts_last : pg.payments_last);
    }
  }
  // Page 2 of bank 1 holds the last of the July lines and the first of August's.
  EXPECT_EQ(y.pages[0].last_date, kLater);
  EXPECT_EQ(y.pages[10].first_date, kLater);
  EXPECT_EQ(y.pages[10].last_date, 260801);
  EXPECT_EQ(y.pages[20].first_date, 260801);
  // The account opens at its balance on the day: 100 of open items at the bank.
  EXPECT_EQ(y.control.bank[0].opening, 0);
  EXPECT_EQ(y.control.bank[2].opening, 100);
  EXPECT_EQ(y.control.cash[1].opening, 0);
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
