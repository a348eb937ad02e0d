// SPDX-License-Identifier: GPL-3.0-or-later
// The report selection screen: the account table as drawn, the Select and
// Range walks, and keeping (or dropping) the choices in the control record.
#include <gtest/gtest.h>

#include "reports/reports_test_support.h"

namespace torv::reports_testing {
namespace {

class Selection : public ReportSuite {
 protected:
  SharedState handed(const RunOutcome& o) {
    SharedState s;
    EXPECT_TRUE(unpack_shared_state(o.block, s));
    return s;
  }
};

TEST_F(Selection, TableShowsEachAccountsChoicesAndBalances) {
  page(1).opening_balance = page(1).closing_balance = 10000;
  add_line(1, 'R', line("00001", 260101, "Sales", 1, 2550, 0));
  acct(2).range = 'S';  // first 0 and last 0: page 1 to the current page
  acct(2).first_page = 0;
  acct(2).last_page = 0;
  add_page(2);
  add_page(2);
  acct(7).include = 'N';
  acct(8).range = 'A';
  const RunOutcome o = run("4");  // no keys: the screen waits for a command
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();

  EXPECT_NE(p.row_text(4).find("PRINT TORVALEN - PAGE SELECTION"), std::string::npos) << p.dump_text();
  EXPECT_NE(p.row_text(7).find("BANK ACCOUNTS"), std::string::npos);
  EXPECT_NE(p.row_text(15).find("CASH ACCOUNTS"), std::string::npos);
  const std::string bar = "\xB3";
  EXPECT_EQ(p.row_text(9).substr(2, 74), " 1)  Bank Account 1. " + bar + " Yes " + bar + " C " + bar +
                                             "   Current Page   " + bar + "     100.00 " + bar +
                                             "    125.50");
  EXPECT_EQ(p.row_text(10).substr(35, 16), "Pages 001 to 003");
  EXPECT_EQ(p.row_text(18).substr(25, 3), "No ");
  EXPECT_EQ(p.row_text(19).substr(35, 16), "   All Pages    ");
  EXPECT_NE(p.row_text(25).find("(S)elect accounts to print, change (R)ange of pages, (P)rint torvalen"),
            std::string::npos);
}

// Select: bank 1 off, bank 2 kept, Esc. Range: bank 1 pages 12 and 5
// (stored the other way round), Esc. Leave and keep (Enter is Y).
TEST_F(Selection, ChoicesAreKeptInTheControlRecordWhenAsked) {
  p.keys("S").keys("N").keys("\r").keys("\x1b");
  p.keys("R").keys("S").keys("12\r").keys("5\r").keys("\x1b");
  p.keys("\x1b").keys("\r");
  const RunOutcome o = run("4");
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  const ControlRecord c = control_on_disk();
  EXPECT_EQ(c.bank[0].include, 'N');
  EXPECT_EQ(c.bank[0].range, 'S');
  EXPECT_EQ(c.bank[0].first_page, 5);
  EXPECT_EQ(c.bank[0].last_page, 12);
  EXPECT_EQ(c.bank[1], control.bank[1]);
  EXPECT_EQ(c.cash, control.cash);
  EXPECT_EQ(handed(o).bank[0], c.bank[0]);
}

TEST_F(Selection, AnsweringNoPutsTheStoredChoicesBack) {
  p.keys("S").keys("N").keys("N").keys("\x1b");
  p.keys("\x1b").keys("N");
  write_books();
  const auto before = testing::read_bytes(books.file("CONTROL.001"));
  const RunOutcome o = run("N1");
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  EXPECT_EQ(testing::read_bytes(books.file("CONTROL.001")), before);
  EXPECT_EQ(handed(o).bank, control.bank);
}

TEST_F(Selection, LeavingWithoutChangesAsksNothingAndWritesNothing) {
  write_books();
  const auto before = testing::read_bytes(books.file("CONTROL.001"));
  p.keys("\x1b");  // nothing more: a question would run out of keys
  const RunOutcome o = run("N3");
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  EXPECT_EQ(testing::read_bytes(books.file("CONTROL.001")), before);
}

// The balances are found along each chain, each page once: a link that is
// not a record of the PAGE file (into UP too) ends the chain at the page
// before it, and so does a link back to a page already walked. The current
// balance and page are that page's; nothing stops.
TEST_F(Selection, ADamagedChainEndsAtItsLastPageBeforeTheDamage) {
  const int two = add_page(3);
  page(3).opening_balance = 1000;
  page(3).closing_balance = page(two).opening_balance = 1234;
  page(two).closing_balance = 5678;
  page(-2).closing_balance = 4321;
  struct Case {
    const char* what;
    int link;  // the next link of bank 3's page 2
  };
  for (const Case c : {Case{"the next free record", 0}, Case{"far past the end", 32000},
                       Case{"into UP", -2}, Case{"past UP", -6}, Case{"onto itself", two},
                       Case{"back to page 1", 3}}) {
    SCOPED_TRACE(c.what);
    page(two).next_page_rec = static_cast<std::int16_t>(c.link == 0 ? pages.size() + 1 : c.link);
    const RunOutcome o = run("N3");
    ASSERT_TRUE(o.script_exhausted) << p.dump_text();
    EXPECT_EQ(p.row_text(11).substr(54, 10), "     10.00") << p.dump_text();
    EXPECT_EQ(p.row_text(11).substr(66, 10), "     56.78") << p.dump_text();
  }
  // The highest page in use is the last one before the damage.
  acct(3).range = 'S';
  acct(3).first_page = acct(3).last_page = 0;  // page 1 to the current page
  page(two).next_page_rec = 3;
  const RunOutcome o = run("N3");
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_EQ(p.row_text(11).substr(35, 16), "Pages 001 to 002") << p.dump_text();
}

TEST_F(Selection, EscInTheRangeEntryStoresNothingForThatAccount) {
  acct(1).first_page = 1;
  acct(1).last_page = 1;
  p.keys("R").keys("S").keys("7\r").keys("\x1b");  // Esc in the second page field
  p.keys("\x1b");                                  // ends the walk at bank 2
  p.keys("\x1b").keys("Y");
  ASSERT_TRUE(run("4").handed_over) << p.dump_text();
  const ControlRecord c = control_on_disk();
  EXPECT_EQ(c.bank[0].range, 'S');  // the mode was stored before the entry
  EXPECT_EQ(c.bank[0].first_page, 1);
  EXPECT_EQ(c.bank[0].last_page, 1);
}

}  // namespace
}  // namespace torv::reports_testing
