// SPDX-License-Identifier: GPL-3.0-or-later
// F5 in the posting program on the memory platform: the find box from the
// grid and from the questions, the list of lines found across the accounts,
// Enter opening the line's page with the cursor on it, Esc putting the
// screen back, and the box's refusals.
#include <gtest/gtest.h>

#include <string>

#include "company/book_walk.h"
#include "company/book_walk_test_support.h"
#include "posting/posting_test_support.h"

namespace torv {
namespace {

using posting_testing::PostingSuite;

constexpr int kF5 = 63;

class PostingFind : public PostingSuite {
 protected:
  // Bank 1 receipts: Bread 115.00, Cakes 50.00, Milk 20.00; bank 2
  // payments: Rent 400.00 to account 205; cash 1 receipts: Cake stall 12.50.
  void SetUp() override {
    PostingSuite::SetUp();
    choose('B', '1', "", 'R');
    line_keys("Bread", "1", "115");
    line_keys("Cakes", "1", "50");
    line_keys("Milk", "1", "20");
    p.keys("\x1b\x1b");
    choose('B', '2', "", 'P');
    line_keys("Rent", "205", "400");
    p.keys("\x1b\x1b");
    choose('C', '1', "", 'R');
    line_keys("Cake stall", "1", "12.50");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
  }
  // The find box's seven fields, each ended by Enter.
  void find(const std::string& from, const std::string& to, const std::string& reference,
            const std::string& details, const std::string& nominal, const std::string& first = "",
            const std::string& last = "") {
    for (const std::string* f : {&from, &to, &reference, &details, &nominal, &first, &last})
      p.keys(*f + "\r");
  }
  int row_of(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (row_has(r, text)) return r;
    return 0;
  }
};

TEST_F(PostingFind, FromTheGridEnterOpensTheLinesPageOnIt) {
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("", "", "", "cake", "");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(4, "LINES FOUND: 2 LINES")) << picture();
  const int cakes = row_of("Cakes"), stall = row_of("Cake stall");
  ASSERT_GT(cakes, 0) << picture();
  EXPECT_EQ(stall, cakes + 1) << picture();  // bank 1 before cash 1
  EXPECT_TRUE(row_has(cakes, "B1      1  R")) << picture();
  EXPECT_TRUE(row_has(cakes, "50.00")) << picture();
  EXPECT_TRUE(row_has(stall, "C1      1  R")) << picture();
  EXPECT_TRUE(row_has(stall, "12.50")) << picture();
  EXPECT_FALSE(screen_has("Bread")) << picture();

  // Down to the cash line, Enter: its page, the cursor on it.
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("", "", "", "cake", "");
  p.ext(posting_testing::kDown).keys("\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(4, "POST RECEIPTS TO")) << picture();
  EXPECT_TRUE(row_has(25, "Line 001 of 001")) << picture();
  EXPECT_EQ(p.screen().row, 8) << picture();  // the grid's first line
  EXPECT_TRUE(row_has(8, "Cake stall")) << picture();

  // Leaving that page comes back to the questions; the books are as they were.
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("", "", "", "cake", "");
  p.ext(posting_testing::kDown).keys("\r").keys("\x1b\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(screen_has("Which type of account (Bank or Cash) ?")) << picture();
  EXPECT_EQ(page(1).receipts_count, 3);
}

TEST_F(PostingFind, FromTheQuestionsByAmountRangeAndByNominal) {
  struct Case {
    const char* what;
    std::string keys_before;  // the questions answered before F5
    std::string from, to, nominal;
    const char* title;   // of the page opened on the line found first
    const char* status;  // its line on the message line
    int row;             // the cursor's screen row
  };
  const Case cases[] = {
      {"account type question, 40 to 60", "", "40", "60", "", "POST RECEIPTS TO", "Line 002 of 003", 9},
      {"account number question, exact 400", "B", "400", "", "", "POST PAYMENTS TO", "Line 001 of 001", 8},
      {"page question, nominal 205", "B2", "", "", "205", "POST PAYMENTS TO", "Line 001 of 001", 8},
      {"nominal by its code, any case", "", "", "", "ren", "POST PAYMENTS TO", "Line 001 of 001", 8},
      {"side question, exact 12.5", "C1\r", "12.5", "", "", "POST RECEIPTS TO", "Line 001 of 001", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.keys(c.keys_before).ext(kF5);
    find(c.from, c.to, "", "", c.nominal);
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(4, "LINES FOUND: 1 LINE")) << picture();
    p.keys(c.keys_before).ext(kF5);
    find(c.from, c.to, "", "", c.nominal);
    p.keys("\r");
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(4, c.title)) << picture();
    EXPECT_TRUE(row_has(25, c.status)) << picture();
    EXPECT_EQ(p.screen().row, c.row) << picture();
  }
}

TEST_F(PostingFind, EscPutsTheScreenBackAndTheBoxKeepsWhatWasTyped) {
  choose('B', '1', "", 'R');
  ASSERT_TRUE(post().script_exhausted);
  const Shot grid = shot();
  choose('B', '1', "", 'R');
  p.ext(kF5).keys("\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(shot() == grid) << picture();

  // The grid takes its keys again: a line typed after the find is saved.
  choose('B', '1', "", 'R');
  p.ext(kF5).keys("\x1b");
  line_keys("Eggs", "1", "3");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(page(1).receipts_count, 4);

  // Esc in the list goes back to the box, which shows the criteria typed.
  p.keys("B1\rR").ext(kF5);
  find("", "", "", "milk", "");
  p.keys("\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(screen_has("F I N D   L I N E S")) << picture();
  EXPECT_TRUE(screen_has("milk")) << picture();

  // At a question, too.
  ASSERT_TRUE(post().script_exhausted);
  const Shot question = shot();
  p.ext(kF5).keys("\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(shot() == question) << picture();
}

TEST_F(PostingFind, TheBoxRefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::string from, to, nominal, first, last;
    const char* message;
  };
  const Case cases[] = {
      {"nothing typed", "", "", "", "", "", "Type at least one thing to find"},
      {"highest below lowest", "60", "40", "", "", "", "The highest amount is below the lowest"},
      {"two points", "1.2.3", "", "", "", "", "That is not an amount"},
      {"no such nominal code", "", "", "ZZZ", "", "", "There is no nominal account of that code"},
      {"nominal past 500", "", "", "501", "", "", "The nominal accounts are 1 to 500"},
      {"not a date", "", "", "", "310226", "", "That is not a date"},
      {"dates the wrong way", "", "", "", "020127", "010127", "The last date is before the first"},
      {"nothing found", "999", "", "", "", "", "No line of the books holds that"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.ext(kF5);
    find(c.from, c.to, "", "", c.nominal, c.first, c.last);
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(25, c.message)) << picture();
    EXPECT_FALSE(screen_has("LINES FOUND")) << picture();
  }
}

TEST_F(PostingFind, AnUnpresentedItemOpensOnItsPageAndThePostingPagesComeBack) {
  const auto unpresented = with_selector("6");
  p.keys("1").keys("R");
  p.keys("\r\rCheque in transit\r").ext(posting_testing::kF1).keys("\r");  // BIT: VAT code 10
  p.keys("75\r\r\r");
  leave_all();
  ASSERT_TRUE(post(unpresented).handed_over) << picture();
  const auto posting = with_selector("1");  // the hand-back kept selector 6

  // From posting's grid: the unpresented item, listed first for bank 1.
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("75", "", "", "", "");
  ASSERT_TRUE(post(posting).script_exhausted);
  EXPECT_TRUE(row_has(6, "B1     UP  R")) << picture();
  EXPECT_TRUE(row_has(6, "Cheque in transit")) << picture();
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("75", "", "", "", "");
  p.keys("\r");
  ASSERT_TRUE(post(posting).script_exhausted);
  EXPECT_TRUE(row_has(4, "BANKINGS IN TRANSIT AT START - ")) << picture();
  EXPECT_EQ(p.row_text(25).substr(0, 11), " UPI B/FWD ") << picture();
  EXPECT_TRUE(row_has(8, "Cheque in transit")) << picture();

  // Left, the questions are posting's again, and so is the next page.
  choose('B', '1', "", 'R');
  p.ext(kF5);
  find("75", "", "", "", "");
  p.keys("\r\x1b\x1b");
  choose('B', '1', "", 'R');
  ASSERT_TRUE(post(posting).script_exhausted);
  EXPECT_TRUE(row_has(4, "POST RECEIPTS TO")) << picture();
  EXPECT_TRUE(row_has(25, "Line 004 of 004")) << picture();
}

TEST_F(PostingFind, AReadIgnoredAtTheDialogSaysTheFindIsIncomplete) {
  p.lock_release("C:LOCK.001");  // the last run's session has ended
  testing::FailingWholeRead broken(books.path());
  broken.share_dir = p.share_dir;
  broken.incoming_block = block;
  broken.ext(kF5);
  for (const char* field : {"", "", "", "cake", "", "", ""}) broken.keys(std::string(field) + "\r");
  broken.keys("I");  // Ignore the failed read of TRAN
  ASSERT_TRUE(broken.run([&] { torvpost_program(broken); }).script_exhausted) << broken.dump_text();
  EXPECT_NE(broken.row_text(25).find(kIncompleteNote), std::string::npos) << broken.dump_text();
  EXPECT_EQ(broken.failures, 0);

  // Read whole, the same find lists both lines.
  broken.lock_release("C:LOCK.001");
  broken.incoming_block = block;
  broken.ext(kF5);
  for (const char* field : {"", "", "", "cake", "", "", ""}) broken.keys(std::string(field) + "\r");
  ASSERT_TRUE(broken.run([&] { torvpost_program(broken); }).script_exhausted) << broken.dump_text();
  EXPECT_NE(broken.row_text(4).find("LINES FOUND: 2 LINES"), std::string::npos) << broken.dump_text();
  EXPECT_EQ(broken.dump_text().find(kIncompleteNote), std::string::npos);
}

}  // namespace
}  // namespace torv
