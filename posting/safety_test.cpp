// SPDX-License-Identifier: GPL-3.0-or-later
// Scenarios of the posting program that keep the books sound: balances
// carried at the save, sums refused before they wrap, a full transaction
// file told before the typing, block markers across a delete, a page that
// holds an open block kept until it is whole, and a stale balance chain
// offered for repair at start.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "company/pages.h"
#include "posting/posting_test_support.h"
#include "records/records.h"

namespace torv::posting_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PostingSafety : public PostingSuite {
 protected:
  static constexpr const char* kFiles[] = {"CONTROL.001", "PAGE.001", "UP.001", "TRAN.001",
                                           "NOMINAL.001"};
  using Snapshot = std::map<std::string, Bytes>;

  Snapshot snapshot() const {
    Snapshot out;
    for (const char* f : kFiles) out[f] = books.has(f) ? file(f) : Bytes{};
    return out;
  }
  void restore(const Snapshot& snap, const Bytes& with_block) {
    for (const auto& [name, bytes] : snap) testing::write_bytes(books.file(name), bytes);
    block = with_block;
  }

  // Page record `rec` of PAGE.001 replaced on disk.
  void put_page(int rec, const PageRecord& pg) {
    Bytes f = file("PAGE.001");
    const auto b = pg.pack();
    std::copy(b.begin(), b.end(), f.begin() + static_cast<std::ptrdiff_t>((rec - 1) * 64));
    testing::write_bytes(books.file("PAGE.001"), f);
  }

  // The block and the company control record with another next free TRAN number.
  void set_next_free_tran(int n) {
    SharedState s;
    ASSERT_TRUE(unpack_shared_state(block, s));
    s.next_free_tran = static_cast<std::int16_t>(n);
    block = pack_shared_state(s);
    Bytes f = file("CONTROL.001");
    f[ControlRecord::kNextFreeTranOffset] = static_cast<std::uint8_t>(n & 0xFF);
    f[ControlRecord::kNextFreeTranOffset + 1] = static_cast<std::uint8_t>(n >> 8);
    testing::write_bytes(books.file("CONTROL.001"), f);
  }

  // Keys that start page 2 of every account, then save a receipt of 10.00
  // on page 1 of bank 1 and stay there.
  void receipt_under_page_two() {
    choose('B', '1', "2", 'R');
    p.keys("Y").keys("R");
    p.keys("\x1b\x1b");
    choose('B', '1', "1", 'R');
    line_keys("Late receipt", "1", "10");
  }

  // Block markers of the lines of page 1's receipts, in list order.
  std::string markers() const {
    std::string out;
    for (int rec = page(1).receipts_first; rec != 0; rec = tran(rec).next_tran_rec)
      out.push_back(tran(rec).block_marker == 'B' || tran(rec).block_marker == 'E'
                        ? tran(rec).block_marker
                        : '.');
    return out;
  }
};

TEST_F(PostingSafety, ALineSavedOrDeletedOnAnEarlierPageIsCarriedBeforeThePageIsLeft) {
  receipt_under_page_two();
  ASSERT_TRUE(post().script_exhausted) << picture();  // still on page 1
  EXPECT_EQ(page(1).closing_balance, 1000);
  EXPECT_EQ(page(11).opening_balance, 1000);
  EXPECT_EQ(page(11).closing_balance, 1000);

  choose('B', '1', "1", 'R');
  p.ext(kUp).keys("D\rY");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(page(1).closing_balance, 0);
  EXPECT_EQ(page(11).opening_balance, 0);
  EXPECT_EQ(page(11).closing_balance, 0);
}

TEST_F(PostingSafety, ASaveThatWouldWrapAStoredSumIsRefusedAndTheLineStaysTyped) {
  struct Step {
    char type, account;
    std::string page;  // "" the last page; "2" starts page 2
    char side;
    std::string nominal;
  };
  struct Case {
    const char* what;
    std::vector<Step> saved;
    Step refused;
    int row;  // the entry line's screen row
  } cases[] = {
      {"receipts total",
       {{'B', '1', "", 'R', "1"}, {'B', '1', "", 'R', "2"}},
       {'B', '1', "", 'R', "143"}, 10},
      {"payments total",
       {{'B', '2', "", 'P', "151"}, {'B', '2', "", 'P', "152"}},
       {'B', '2', "", 'P', "209"}, 10},
      {"nominal total",
       {{'B', '3', "", 'R', "1"}, {'B', '4', "", 'R', "1"}},
       {'B', '5', "", 'R', "1"}, 8},
      {"later page",
       {{'C', '1', "2", 'R', "1"}, {'C', '1', "", 'R', "2"}},
       {'C', '1', "1", 'R', "143"}, 8},
  };
  const Snapshot fresh = snapshot();
  const Bytes fresh_block = block;
  const std::string big = "9999999.99";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore(fresh, fresh_block);
    for (const Step& st : c.saved) {
      choose(st.type, st.account, st.page, st.side);
      if (st.page == "2") p.keys("Y").keys(std::string(1, st.side));  // a new page
      line_keys("Big one", st.nominal, big);
      p.keys("\x1b\x1b");
    }
    p.keys("\x1b");
    ASSERT_TRUE(post().handed_over) << picture();
    const Snapshot before = snapshot();

    const Step& st = c.refused;
    choose(st.type, st.account, st.page, st.side);
    line_keys("Too much", st.nominal, big);
    ASSERT_TRUE(post().script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, "Amount too large")) << picture();
    EXPECT_TRUE(snapshot() == before);
    // The typed line is offered again, field by field, from its date.
    const int row = c.row;
    EXPECT_NE(p.row_text(row).find("Too much"), std::string::npos) << picture();
    EXPECT_NE(p.row_text(row).find("9999999.99"), std::string::npos) << picture();
  }
}

TEST_F(PostingSafety, ADeleteThatWouldWrapALaterPageIsRefused) {
  // Page 2 of cash 2 holds 19,999,999.98; page 1 balances to nothing.
  choose('C', '2', "2", 'R');
  p.keys("Y").keys("R");
  line_keys("Big one", "1", "9999999.99");
  line_keys("Big two", "2", "9999999.99");
  p.keys("\x1b\x1b");
  choose('C', '2', "1", 'P');
  line_keys("Paid out", "151", "9999999.99");
  p.keys("\x1b\x1b");
  choose('C', '2', "1", 'R');
  line_keys("Taken in", "143", "9999999.99");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  ASSERT_EQ(page(17).closing_balance, 2 * 999999999);
  const Snapshot before = snapshot();

  choose('C', '2', "1", 'P');
  p.ext(kUp).keys("D\rY");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Amount too large")) << picture();
  EXPECT_TRUE(snapshot() == before);
  EXPECT_NE(p.row_text(8).find("Paid out"), std::string::npos) << picture();
}

TEST_F(PostingSafety, AnAnalysedLineIsRefusedWhenOneSlotWouldWrapItsAccount) {
  for (char account : {'1', '2'}) {
    choose('B', account, "", 'R');
    line_keys("Grant", "142", "9999999.99", "", false);
    p.keys("\x1b\x1b");
  }
  p.keys("\x1b");
  ASSERT_TRUE(post().handed_over) << picture();
  const Snapshot before = snapshot();
  choose('B', '3', "", 'R');
  p.keys("\r\rSplit\r*");
  p.keys("Shop\r2\r1\r\r\r");         // zero rated sales 1.00
  p.keys("Grant\r142\r9999999.99\r");  // no VAT asked
  p.keys("\x1b\r\r");                  // totals typed ahead, reference, comment
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Amount too large")) << picture();
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(nominal(142).total, 2 * 999999999);
}

TEST_F(PostingSafety, AFullTransactionFileIsToldWhenALineIsStarted) {
  // No record left: the line is not started at all.
  set_next_free_tran(kMaxRecordNo);
  const Snapshot before = snapshot();
  choose('B', '1', "", 'R');
  p.keys("\r");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "The transaction file is full - run the year end or the data check"))
      << picture();
  EXPECT_TRUE(snapshot() == before);

  // Room for the line but not for its split: "*" is refused and the line
  // goes on with a plain account, nothing typed lost.
  set_next_free_tran(kMaxRecordNo - 6);
  choose('B', '1', "", 'R');
  p.keys("\r\rSplit takings\r*");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "The transaction file is full")) << picture();
  EXPECT_NE(p.row_text(8).find("Split takings"), std::string::npos) << picture();

  choose('B', '1', "", 'R');
  p.keys("\r\rSplit takings\r*1\r20\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const TranRecord t = tran(kMaxRecordNo - 6);
  EXPECT_EQ(t.details, "Split takings       ");
  EXPECT_EQ(t.nominal, 1);
  EXPECT_EQ(t.total, 2000);
  EXPECT_EQ(control().next_free_tran, kMaxRecordNo - 5);
}

TEST_F(PostingSafety, TheEntryLineOfAFullSideSaysSo) {
  // 999 receipts on page 1, linked in record order.
  Bytes trans;
  for (int r = 1; r <= kMaxLines; ++r) {
    TranRecord t;
    t.page_no = 1;
    t.side = 'R';
    t.account_type = 'B';
    t.account_no = '1';
    t.tran_no = "00001";
    t.date = 261220;
    t.total = 1;
    t.nominal = 1;
    t.vat_code = 1;
    t.prev_tran_rec = static_cast<std::int16_t>(r - 1);
    t.next_tran_rec = static_cast<std::int16_t>(r == kMaxLines ? 0 : r + 1);
    const auto b = t.pack();
    trans.insert(trans.end(), b.begin(), b.end());
  }
  testing::write_bytes(books.file("TRAN.001"), trans);
  PageRecord pg = page(1);
  pg.receipts_first = 1;
  pg.receipts_last = kMaxLines;
  pg.receipts_count = kMaxLines;
  pg.receipts_total = pg.closing_balance = kMaxLines;
  put_page(1, pg);
  set_next_free_tran(kMaxLines + 1);

  choose('B', '1', "", 'R');
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Full: 999 lines    Co") << picture();
  choose('B', '1', "", 'R');
  p.ext(kUp);
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Line 999 of 999    Co") << picture();
  choose('B', '1', "", 'R');
  p.keys("\r");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "No more room for transactions on this page")) << picture();
}

TEST_F(PostingSafety, ADeletedLineHandsItsBlockMarkerToTheBlock) {
  struct Case {
    int start, end;   // marker lines of the five
    int deleted;      // the line deleted
    std::string left; // markers of the four lines left
  } cases[] = {
      {2, 4, 4, ".BE."},  // the end moves up
      {2, 4, 2, ".BE."},  // the start moves down
      {2, 3, 3, "...."},  // a block of two lines is gone
      {3, 4, 3, "...."},
  };
  choose('B', '1', "", 'R');
  for (const char* d : {"A", "B", "C", "D", "E"}) line_keys(d, "1", "1");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const Snapshot fresh = snapshot();
  const Bytes fresh_block = block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start * 100 + c.end * 10 + c.deleted);
    restore(fresh, fresh_block);
    choose('B', '1', "", 'R');
    for (int i = 6; i > c.start; --i) p.ext(kUp);
    p.ext(kF3);
    for (int i = c.start; i < c.end; ++i) p.ext(kDown);
    p.ext(kF4);
    for (int i = c.end; i > c.deleted; --i) p.ext(kUp);
    p.keys("D\rY");
    p.keys("\x1b\x1b");  // the page can be left: its blocks are whole
    ASSERT_TRUE(post().script_exhausted) << picture();
    EXPECT_TRUE(row_has(9, "Which type of account")) << picture();
    EXPECT_EQ(markers(), c.left);
  }
}

// A start marker is saved the moment F3 is pressed, so a run that ends
// there (a kill) leaves the side with an open block. The next visit to the
// page is not left until the block is closed (F4) or the marker removed (F3
// again), as within the visit that set it; a whole block leaves at once.
TEST_F(PostingSafety, APageEnteredWithAnOpenBlockIsNotLeftUntilItIsWhole) {
  choose('B', '1', "", 'R');
  for (const char* d : {"A", "B", "C"}) line_keys(d, "1", "1");
  p.ext(kUp).ext(kUp).ext(kF3);  // line 2, then the run ends
  ASSERT_TRUE(post().script_exhausted) << picture();
  ASSERT_EQ(markers(), ".B.");
  const Snapshot open = snapshot();
  const Bytes open_block = block;
  struct Case {
    const char* what;
    int key;           // pressed on line 2 after the refusal
    const char* left;  // the markers the page is left with
  } cases[] = {{"marker removed", kF3, "..."}, {"block closed", kF4, ".BE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore(open, open_block);
    choose('B', '1', "", 'R');
    p.keys("\x1b\x1b");
    ASSERT_TRUE(post().script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, "Missing END block marker")) << picture();
    EXPECT_FALSE(row_has(9, "Which type of account"));

    restore(open, open_block);
    choose('B', '1', "", 'R');
    p.keys("\x1b\x1b").keys("x");  // refused; a key ends the message, the cursor on line 2
    if (c.key == kF4) p.ext(kDown);  // the block closed on line 3
    p.ext(c.key).keys("\x1b\x1b");
    ASSERT_TRUE(post().script_exhausted) << picture();
    EXPECT_TRUE(row_has(9, "Which type of account")) << picture();
    EXPECT_EQ(markers(), c.left);
  }
}

TEST_F(PostingSafety, AStaleBalanceChainIsOfferedForRepairAtStart) {
  receipt_under_page_two();
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  // A page 2 as an interrupted older session could leave it.
  PageRecord stale = page(11);
  stale.opening_balance = stale.closing_balance = 0;
  put_page(11, stale);
  const Snapshot broken = snapshot();
  const Bytes broken_block = block;

  // N: nothing is written, and the data check is named.
  p.keys("N");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Balances not repaired - please run the Data Integrity check"))
      << picture();
  EXPECT_TRUE(snapshot() == broken);

  // Y: page 2 carries page 1's closing balance.
  p.keys("Y");
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_EQ(page(11).opening_balance, 1000);
  EXPECT_EQ(page(11).closing_balance, 1000);

  // The main menu's start offers the same.
  restore(broken, broken_block);
  p.keys("Y");
  suite(block);
  EXPECT_EQ(page(11).opening_balance, 1000);
}

TEST_F(PostingSafety, AReadOnlySessionRepairsNoStaleChain) {
  receipt_under_page_two();
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  PageRecord stale = page(11);
  stale.opening_balance = stale.closing_balance = 0;
  put_page(11, stale);
  const Snapshot broken = snapshot();
  SharedState st;
  ASSERT_TRUE(unpack_shared_state(block, st));
  st.unused[0] = 1;  // the books are open in another session
  // A Y typed ahead must not be taken as an answer: no question is asked.
  p.keys("Y");
  suite(pack_shared_state(st));
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU - READ-ONLY")) << picture();
  EXPECT_TRUE(snapshot() == broken);
  EXPECT_EQ(page(11).opening_balance, 0);
}

TEST_F(PostingSafety, TheQuestionAtStartNamesTheAccount) {
  PageRecord pg = page(3);
  pg.closing_balance = 77;  // not opening - payments + receipts
  put_page(3, pg);
  ASSERT_TRUE(post().script_exhausted) << picture();
  EXPECT_TRUE(row_has(25, "Balances carried forward are out of date on Bank 3 - repair [Y/N]?"))
      << picture();
}

}  // namespace
}  // namespace torv::posting_testing
