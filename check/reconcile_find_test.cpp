// SPDX-License-Identifier: GPL-3.0-or-later
// F in the reconciliation with nothing typed: the find over the whole books,
// the line chosen handed to posting on its page with the cursor on it, and
// posting handing back to the reconciliation when the page is left.
#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "posting/posting_test_support.h"

namespace torv {
namespace {

class ReconcileFind : public posting_testing::PostingSuite {
 protected:
  void SetUp() override {
    PostingSuite::SetUp();
    choose('B', '1', "", 'R');
    line_keys("Bread", "1", "115");
    line_keys("Cakes", "1", "50");
    p.keys("\x1b\x1b");
    choose('B', '2', "", 'P');
    line_keys("Rent", "205", "400");
    line_keys("Rates", "205", "120");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
    p.installed_programs.push_back("torvpost");
    p.installed_programs.push_back("torvchck");
  }
  RunOutcome reconcile(const std::vector<std::uint8_t>& in) {
    p.incoming_block = in;
    return p.run([&] { torvchck_program(p); });
  }
};

TEST_F(ReconcileFind, EnterAloneFindsInEveryAccountAndPostingOpensTheLine) {
  // Reconciling bank 1; the line wanted is on bank 2.
  p.keys("1").keys("\r").keys("F").keys("\r");
  p.keys("\r\r\r").keys("rates\r").keys("\r\r\r");
  RunOutcome o = reconcile(with_selector("7"));
  ASSERT_TRUE(o.script_exhausted) << picture();
  EXPECT_TRUE(row_has(4, "LINES FOUND: 1 LINE")) << picture();
  EXPECT_TRUE(screen_has("B2      1  P")) << picture();
  EXPECT_TRUE(screen_has("120.00")) << picture();

  p.keys("1").keys("\r").keys("F").keys("\r");
  p.keys("\r\r\r").keys("rates\r").keys("\r\r\r").keys("\r");
  o = reconcile(with_selector("7"));
  ASSERT_TRUE(o.handed_over) << picture();
  ASSERT_EQ(o.program, "torvpost");
  SharedState handed;
  ASSERT_TRUE(unpack_shared_state(o.block, handed));
  EXPECT_EQ(handed.selector, "92,2,1,P,2");

  p.incoming_block = o.block;
  RunOutcome in_posting = p.run([&] { torvpost_program(p); });
  ASSERT_TRUE(in_posting.script_exhausted) << picture();
  EXPECT_TRUE(row_has(4, "POST PAYMENTS TO")) << picture();
  EXPECT_TRUE(row_has(25, "Line 002 of 002")) << picture();
  EXPECT_EQ(p.screen().row, 9) << picture();

  p.incoming_block = o.block;
  p.keys("\x1b\x1b");
  in_posting = p.run([&] { torvpost_program(p); });
  ASSERT_TRUE(in_posting.handed_over) << picture();
  EXPECT_EQ(in_posting.program, "torvchck");
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(in_posting.block, back));
  EXPECT_EQ(back.selector, "7");
}

TEST_F(ReconcileFind, EscLeavesTheReconciliationAsItWas) {
  p.keys("1").keys("\r");
  ASSERT_TRUE(reconcile(with_selector("7")).script_exhausted) << picture();
  const Shot list = shot();
  p.keys("1").keys("\r").keys("F").keys("\r").keys("\x1b");
  ASSERT_TRUE(reconcile(with_selector("7")).script_exhausted) << picture();
  EXPECT_TRUE(shot() == list) << picture();
}

}  // namespace
}  // namespace torv
