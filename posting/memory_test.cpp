// SPDX-License-Identifier: GPL-3.0-or-later
// Entry memory in the posting grid on the memory platform: details typed
// again offer the account, VAT code and reference of their last line, F6
// takes them, typing on leaves the usual offers, and F7 copies a field of
// the line above.
#include <gtest/gtest.h>

#include <string>

#include "posting/posting_test_support.h"
#include "records/records.h"

namespace torv {
namespace {

using posting_testing::kDown;
using posting_testing::kUp;
using posting_testing::PostingSuite;

constexpr int kF6 = 64, kF7 = 65;

class EntryMemory : public PostingSuite {
 protected:
  // Bank 2 payments, page 1: Rent to 205 with VAT code chosen away from
  // its default 9, reference DD0041, comment "Quarter"; then Stamps to 205.
  void SetUp() override {
    PostingSuite::SetUp();
    choose('B', '2', "", 'P');
    p.keys("\r\rRent\r205\r400\rV").ext(kDown).keys("\rDD0041\rQuarter\r");
    line_keys("Stamps", "205", "3");
    leave_all();
    ASSERT_TRUE(post().handed_over) << picture();
    rent = tran(1);
    ASSERT_EQ(trim_right(rent.details), "Rent");
    ASSERT_NE(rent.vat_code, 9) << "the fixture needs a code other than the account's own";
  }
  // Number and date of the entry line, then `details`.
  void new_line(const std::string& details) {
    choose('B', '2', "", 'P');
    p.keys("\r\r" + details + "\r");
  }
  TranRecord rent;
};

TEST_F(EntryMemory, TheSameDetailsOfferTheLastLinesAccountCodeAndReference) {
  new_line("rent");  // any case
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "[F6] takes")) << picture();
  EXPECT_TRUE(row_has(25, "ref DD0042 - or type on")) << picture();

  // F6, a total, then Enter through every offer: the remembered code and
  // the next reference of the pattern are saved.
  new_line("rent");
  p.ext(kF6).keys("410\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const TranRecord taken = tran(page(2).payments_last);
  EXPECT_EQ(taken.nominal, 205);
  EXPECT_EQ(taken.vat_code, rent.vat_code);
  EXPECT_EQ(trim_right(taken.reference), "DD0042");
  EXPECT_EQ(taken.total, 41000);
  EXPECT_EQ(page(2).payments_count, 3);

  // Typing on: the account typed, its own VAT code, and the reference the
  // line above leads to (none: "DD0042" does not start with digits).
  new_line("Rent");
  p.keys("205\r5\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const TranRecord typed = tran(page(2).payments_last);
  EXPECT_EQ(typed.nominal, 205);
  EXPECT_EQ(typed.vat_code, 9);
  EXPECT_EQ(trim_right(typed.reference), "");
}

TEST_F(EntryMemory, OnlyEarlierLinesOfTheSameDetailsAreRemembered) {
  struct Case {
    const char* what;
    std::string choose;  // account, page and side
    int ups;             // Up keys in the grid
    std::string keys;    // then up to the nominal field
    bool offered;
  };
  const Case cases[] = {
      {"the entry line", "B2\rP", 0, "\r\rRent\r", true},
      {"other details", "B2\rP", 0, "\r\rRates\r", false},
      {"blank details", "B2\rP", 0, "\r\r \r", false},  // a first key replaces the offered details
      {"receipts side of the same account", "B2\rR", 0, "\r\rRent\r", false},
      {"another account", "B1\rP", 0, "\r\rRent\r", false},
      {"a line inserted above the only Rent", "B2\rP", 2, "I\r1\r\rRent\r", false},
      {"amending the Rent line itself", "B2\rP", 2, "\r\r\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.keys(c.choose);
    for (int i = 0; i < c.ups; ++i) p.ext(kUp);
    p.keys(c.keys);
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_EQ(row_has(25, "[F6]"), c.offered) << picture();
    EXPECT_EQ(p.screen().col, 39) << picture();  // waiting in the nominal field
  }

  // A line on a new page remembers the earlier page's; F6 where nothing is
  // offered does nothing but beep.
  p.keys("B2").keys("2\r").keys("Y").keys("P").keys("\r\rRent\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "ref DD0042")) << picture();
  p.keys("B2\r").keys("P").keys("\r\rRates\r").ext(kF6);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(p.row_text(8).substr(38, 3) == "   ") << picture();
}

TEST_F(EntryMemory, F7CopiesEachFieldOfTheLineAbove) {
  // Bank 1 payments: one line, then a new line whose fields come by F7.
  choose('B', '1', "", 'P');
  p.keys("\r\rRent\r205\r400\r\r\rDD0041\rQuarter\r");
  p.keys("\r").ext(kF7).keys("\r");  // number; date
  p.keys("Other\r");                  // details typed
  p.ext(kF7).keys("\r");              // nominal: 205
  p.ext(kF7).keys("\r");              // total: 400.00
  p.keys("\r\r");                    // VAT and code as offered
  p.ext(kF7).keys("\r");              // reference: DD0041 (the offer would be blank)
  p.ext(kF7).keys("\r");              // comment: Quarter
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  const PageRecord pg = page(1);
  ASSERT_EQ(pg.payments_count, 2);
  const TranRecord above = tran(pg.payments_first);
  const TranRecord copied = tran(pg.payments_last);
  EXPECT_EQ(trim_right(copied.details), "Other");
  EXPECT_EQ(copied.date, above.date);
  EXPECT_EQ(copied.nominal, 205);
  EXPECT_EQ(copied.total, 40000);
  EXPECT_EQ(trim_right(copied.reference), "DD0041");
  EXPECT_EQ(trim_right(copied.comment), "Quarter");

  // Without F7 the same keys leave the fields as offered: a blank
  // reference and comment.
  choose('B', '1', "", 'P');
  p.keys("\r\rOther\r205\r400\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(trim_right(tran(page(1).payments_last).reference), "");
  EXPECT_EQ(trim_right(tran(page(1).payments_last).comment), "");

  // Typed over after F7, the field keeps what was typed.
  choose('B', '1', "", 'P');
  p.keys("\r\rMore\r205\r").ext(kF7).keys("7\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(tran(page(1).payments_last).total, 700);
}

}  // namespace
}  // namespace torv
