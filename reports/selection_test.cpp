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

// The balances are found along each chain: a link that is not a record of
// the PAGE file stops the program and names it; a link into UP is read from
// there (its balance shown) as every page read would.
TEST_F(Selection, ChainLinksOutsideThePageFileStopOrReadTheUpRecord) {
  struct Case {
    int link;  // the next link of bank 3's page 1
    const char* file;
  };
  for (const Case c : {Case{11, "PAGE.001"}, Case{32000, "PAGE.001"}, Case{-6, "UP.001"}}) {
    page(3).next_page_rec = static_cast<std::int16_t>(c.link);
    const RunOutcome o = run("N3");
    EXPECT_TRUE(o.ended) << c.link;
    EXPECT_EQ(o.status, 250) << c.link;
    EXPECT_NE(p.row_text(2).find("Record " + std::to_string(c.link) + " is outside the file C:" +
                                 c.file),
              std::string::npos)
        << p.dump_text();
  }
  page(3).next_page_rec = -2;
  page(-2).closing_balance = 4321;
  RunOutcome o = run("N3");
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_EQ(p.row_text(11).substr(66, 10), "     43.21") << p.dump_text();

  // Two broken chains: the stop names the first account's link, met first
  // although it is further along its chain.
  page(3).next_page_rec = 30000;
  page(add_page(1)).next_page_rec = 32001;
  o = run("N3");
  EXPECT_EQ(o.status, 250);
  EXPECT_NE(p.row_text(2).find("Record 32001 is outside"), std::string::npos) << p.dump_text();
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
