// SPDX-License-Identifier: GPL-3.0-or-later
// Scenarios of the posting program on the memory platform: a company made
// through the main menu, torvpost run on the block the menu hands over, the
// files checked byte by byte afterwards.
#include <gtest/gtest.h>

#include <string>

#include "posting/posting_test_support.h"
#include "records/records.h"

namespace torv::posting_testing {
namespace {

class Posting : public PostingSuite {};

TEST_F(Posting, ReceiptLineIsWrittenWithItsTotalsAndCounters) {
  choose('B', '1', "", 'R');
  line_keys("Sale of goods", "1", "115");
  leave_all();
  RunOutcome o = post();
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));

  const TranRecord t = tran(1);
  EXPECT_EQ(t.page_no, 1);
  EXPECT_EQ(t.side, 'R');
  EXPECT_EQ(t.account_type, 'B');
  EXPECT_EQ(t.account_no, '1');
  EXPECT_EQ(t.tran_no, "00001");
  EXPECT_EQ(t.date, 261220);
  EXPECT_EQ(t.details, "Sale of goods       ");
  EXPECT_EQ(t.total, 11500);
  EXPECT_EQ(t.vat, 1500);
  EXPECT_EQ(t.vat_code, 1);
  EXPECT_EQ(t.nominal, 1);
  EXPECT_EQ(t.prev_tran_rec, 0);
  EXPECT_EQ(t.next_tran_rec, 0);

  const PageRecord pg = page(1);
  EXPECT_EQ(pg.receipts_first, 1);
  EXPECT_EQ(pg.receipts_last, 1);
  EXPECT_EQ(pg.receipts_count, 1);
  EXPECT_EQ(pg.receipts_total, 11500);
  EXPECT_EQ(pg.receipts_vat, 1500);
  EXPECT_EQ(pg.closing_balance, 11500);
  EXPECT_EQ(pg.first_date, 261220);
  EXPECT_EQ(pg.last_date, 261220);

  EXPECT_EQ(nominal(1).total, 11500);
  EXPECT_EQ(nominal(1).vat, 1500);
  EXPECT_EQ(control().next_free_tran, 2);
  SharedState s = state_of(o);
  EXPECT_EQ(s.next_free_tran, 2);
}


TEST_F(Posting, SavedLineIsShownAndTheEntryLineOffersTheNextNumber) {
  choose('B', '1', "", 'R');
  line_keys("Sale of goods", "1", "115");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(p.row_text(8).substr(0, 79),
            " \xBA" "00001\xB3" "20.12.26\xB3" "Sale of goods       \xB3" "SRS\xB3" "    115.00\xB3"
            "     15.00\xB3" "STD\xB3" "         \xBA ");
  EXPECT_EQ(p.row_text(9).substr(2, 5), "00002");  // the entry line's offer
  EXPECT_TRUE(row_has(22, "115.00"));
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Line 002 of 002    Co");
}

TEST_F(Posting, LeavingNeedsEscapeTwiceAndTheLineIsThereNextTime) {
  choose('B', '2', "", 'P');
  line_keys("Rent", "205", "400", "", true);
  p.keys("\x1b").keys("x");  // any other key: the grid goes on
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(4, "POST PAYMENTS TO"));

  // The VAT code list took its offer: rent's default code 9.
  EXPECT_EQ(tran(1).vat_code, 9);
  EXPECT_EQ(page(2).payments_total, 40000);
  EXPECT_EQ(page(2).closing_balance, -40000);

  choose('B', '2', "", 'P');
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_NE(p.row_text(8).find("Rent"), std::string::npos) << picture();
  // Enter through every field of the stored line changes nothing on disk.
  const auto tran_before = file("TRAN.001");
  const auto nominal_before = file("NOMINAL.001");
  choose('B', '2', "", 'P');
  p.ext(kUp).keys("\r\r\r\r\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(file("TRAN.001"), tran_before);
  EXPECT_EQ(file("NOMINAL.001"), nominal_before);
}

TEST_F(Posting, NominalRefusalsAreShownAndTheFieldStaysOpen) {
  struct Case {
    std::string typed;
    std::string message;
  } cases[] = {
      {"WAG", "THAT NOMINAL ACCOUNT MAY ONLY BE USED FOR PAYMENTS"},
      {"501", "VALID NOMINAL ACCOUNT NUMBERS ARE 1 TO 500"},
      {"3", "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED"},
      {"ZZZ", "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED"},
  };
  for (const Case& c : cases) {
    choose('B', '1', "", 'R');
    p.keys("\r\rSale\r").keys(c.typed + "\r");
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(25, c.message)) << c.typed << "\n" << picture();
  }
  EXPECT_TRUE(file("TRAN.001").empty() || tran(1).page_no == 0);
}

TEST_F(Posting, NewPageIsOfferedAndStartsPageTwoOfEveryAccount) {
  // Page 3 is outside the range; 2 offers a new page, N leaves the disk alone.
  const auto pages_before = file("PAGE.001");
  choose('C', '5', "3", 'R');
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "That Page Number Is Outside The Current Range"));
  choose('C', '5', "2", 'R');
  p.keys("N");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "Enter Required Page Number or <CR> for Last Page Used"));
  EXPECT_EQ(file("PAGE.001"), pages_before);

  choose('C', '5', "2", 'R');
  p.keys("Y").keys("R");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(file("PAGE.001").size(), 20u * PageRecord::kSize);
  for (int a = 1; a <= 10; ++a) {
    EXPECT_EQ(page(a).next_page_rec, 10 + a);
    EXPECT_EQ(page(10 + a).page_no, 2);
    EXPECT_EQ(page(10 + a).prev_page_rec, a);
  }
  EXPECT_EQ(control().next_free_page, 21);
  EXPECT_EQ(p.row_text(25).substr(0, 11), " Page 0002 ");
  EXPECT_EQ(p.row_text(8)[1], '\xC7');  // the new page's entry line is row 1
}

TEST_F(Posting, LeavingAnEarlierPageCarriesItsBalanceForward) {
  choose('B', '1', "2", 'R');
  p.keys("Y").keys("R");
  p.keys("\x1b\x1b");
  choose('B', '1', "1", 'R');
  line_keys("Late receipt", "1", "10");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(page(1).closing_balance, 1000);
  EXPECT_EQ(page(11).opening_balance, 1000);
  EXPECT_EQ(page(11).closing_balance, 1000);
  EXPECT_EQ(page(12).opening_balance, 0);  // other accounts are not touched
}

TEST_F(Posting, AnalysedLineIsSplitOverItsAccounts) {
  choose('B', '1', "", 'R');
  p.keys("\r\rMixed takings\r*");
  p.keys("Part A\r1\r10\r\r\r");     // standard rate sales, VAT offered 1.30
  p.keys("Part B\r143\r20\r\r\r");   // other income, VAT offered 2.61
  p.keys("Part C\r142\r30\r");       // grant income: VAT code 10, nothing asked
  p.keys("\x1b");                    // closes the window; totals typed ahead
  p.keys("\r\r");                    // reference, comment
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();

  const TranRecord t = tran(1);
  EXPECT_EQ(t.nominal, -1);
  EXPECT_EQ(t.vat_code, -1);
  EXPECT_EQ(t.total, 6000);
  EXPECT_EQ(t.vat, 391);
  EXPECT_EQ(t.analysis_rec, 2);
  const int nominals[] = {1, 143, 142, 0, 0, 0};
  const int totals[] = {1000, 2000, 3000, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const TranRecord a = tran(2 + i);
    EXPECT_EQ(a.page_no, 0);
    EXPECT_EQ(a.analysis_rec, -1);
    EXPECT_EQ(a.nominal, nominals[i]) << i;
    EXPECT_EQ(a.total, totals[i]) << i;
    EXPECT_EQ(a.prev_tran_rec, i == 0 ? 1 : 1 + i);
    EXPECT_EQ(a.next_tran_rec, i == 5 ? 0 : 3 + i);
  }
  EXPECT_EQ(nominal(1).total, 1000);
  EXPECT_EQ(nominal(1).vat, 130);
  EXPECT_EQ(nominal(143).total, 2000);
  EXPECT_EQ(nominal(143).vat, 261);
  EXPECT_EQ(nominal(142).total, 3000);
  EXPECT_EQ(page(1).receipts_total, 6000);
  EXPECT_EQ(page(1).receipts_vat, 391);
  EXPECT_EQ(control().next_free_tran, 8);
}

TEST_F(Posting, InsertedAndDeletedLinesKeepTheListInOrder) {
  choose('B', '1', "", 'R');
  line_keys("A", "1", "1");
  line_keys("B", "1", "2");
  line_keys("C", "1", "3");
  p.ext(kUp).ext(kUp).keys("I\r");         // a blank row before B
  p.keys("\r");                            // a blank number is refused
  p.keys("X1\r\rInserted\r1\r5\r\r\r\r\r");
  p.keys("D\rY");                          // the cursor is on B: delete it
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();

  EXPECT_EQ(tran(4).tran_no, "X1   ");
  EXPECT_EQ(tran(1).next_tran_rec, 4);
  EXPECT_EQ(tran(4).prev_tran_rec, 1);
  EXPECT_EQ(tran(4).next_tran_rec, 3);
  EXPECT_EQ(tran(3).prev_tran_rec, 4);
  EXPECT_EQ(tran(2).page_no, 0);  // B keeps its record, out of the list
  const PageRecord pg = page(1);
  EXPECT_EQ(pg.receipts_first, 1);
  EXPECT_EQ(pg.receipts_last, 3);
  EXPECT_EQ(pg.receipts_count, 3);
  EXPECT_EQ(pg.receipts_total, 900);
  EXPECT_EQ(nominal(1).total, 900);
}

TEST_F(Posting, InsertionIsCancelledByMovingDown) {
  choose('B', '1', "", 'R');
  for (const char* d : {"A", "B", "C"}) line_keys(d, "1", "1");
  p.ext(kUp).ext(kUp).keys("I\r").ext(kDown);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Line 002 of 003    Co");
  EXPECT_NE(p.row_text(9).find("B "), std::string::npos) << picture();
}

TEST_F(Posting, WindowScrollsAndMovesThroughALongSide) {
  choose('B', '1', "", 'R');
  for (int i = 1; i <= 20; ++i) line_keys("Line " + std::to_string(i), "1", "1");
  p.ext(kHome);
  for (int i = 1; i <= 11; ++i) p.ext(kDown);
  p.keys("\r\r\r\r\r\r\r\r\r");  // line 12 accepted as it is
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Line 013 of 020    Co") << picture();
  EXPECT_EQ(p.row_text(13).substr(2, 5), "00013");  // grid row 6
  EXPECT_EQ(p.row_text(8).substr(2, 5), "00008");

  // Home brings line 1 to row 1; Up from line 1 only beeps (two tones).
  p.beeps.clear();
  choose('B', '1', "", 'R');
  p.ext(kHome).ext(kUp);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(p.row_text(8).substr(2, 5), "00001");
  EXPECT_EQ(p.row_text(25).substr(0, 35), " Page 0001    Line 001 of 020    Co");
  EXPECT_EQ(p.beep_count(), 2);
}

TEST_F(Posting, BlockDisplayShowsTheBlockTotalOnItsEndLine) {
  choose('B', '1', "", 'R');
  const char* totals[] = {"1", "2", "10", "20", "30"};
  for (const char* t : totals) line_keys("Cheque", "1", t);
  p.ext(kUp).ext(kUp).ext(kUp).ext(kF3);  // start on line 3
  p.ext(kDown).ext(kDown).ext(kF4);       // end on line 5
  p.ext(kF2);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(p.row_text(12).substr(42, 10), "     60.00") << picture();
  EXPECT_EQ(p.row_text(11).substr(42, 10), "          ");
  EXPECT_EQ(p.row_text(11)[0], '\xB1');
  EXPECT_EQ(p.row_text(10)[0], '[');
  EXPECT_EQ(p.row_text(12)[0], ']');
  EXPECT_EQ(p.row_text(9).substr(42, 10), "      2.00");
  EXPECT_TRUE(row_has(25, " BLOCK DISPLAY "));
  EXPECT_EQ(tran(3).block_marker, 'B');
  EXPECT_EQ(tran(5).block_marker, 'E');
}

TEST_F(Posting, BlockErrorsPutTheCursorOnTheLineAndKeepThePage) {
  choose('B', '1', "", 'R');
  for (const char* d : {"A", "B", "C"}) line_keys(d, "1", "1");
  p.ext(kUp).ext(kF4);  // an end marker on line 3 without a start
  p.ext(kF2);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "Missing START block marker")) << picture();

  // A start left open: leaving is refused until F3 takes it away.
  choose('B', '1', "", 'R');
  p.ext(kUp).ext(kF4);  // the end marker off again
  p.ext(kUp).ext(kF3);  // start on line 2
  p.keys("\x1b\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "Missing END block marker")) << picture();
  choose('B', '1', "", 'R');
  p.ext(kUp).ext(kUp).ext(kF3);
  p.keys("\x1b\x1b");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(9, "Which type of account")) << picture();
}

TEST_F(Posting, HandMarksAreSetAndClearedOnBankAccounts) {
  choose('B', '1', "", 'R');
  line_keys("A", "1", "1");
  p.ext(kUp).keys("\n");             // marked
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(1).status, 'M');
  EXPECT_EQ(p.row_text(8)[78], 'M');
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("\nY");            // unmarked after the question
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(1).status, 'N');
}

TEST_F(Posting, UnpresentedItemsGoToTheUpPageAndNoNominal) {
  const auto in = with_selector("6");
  p.keys("1").keys("R");
  p.keys("\r\rCheque in transit\r").ext(kF1);
  ASSERT_TRUE(post(in).script_exhausted);
  EXPECT_TRUE(row_has(4, "BANKINGS IN TRANSIT AT START - "));
  EXPECT_EQ(p.row_text(25).substr(0, 11), " UPI B/FWD ");
  EXPECT_TRUE(screen_has("BIT OR BANKINGS IN TRANSIT B/")) << picture();

  const auto nominal_before = file("NOMINAL.001");
  p.keys("1").keys("R");
  p.keys("\r\rCheque in transit\r").ext(kF1).keys("\r");  // BIT: VAT code 10
  p.keys("50\r\r\r");                                     // total, reference, comment
  leave_all();
  ASSERT_TRUE(post(in).handed_over) << picture();
  EXPECT_EQ(tran(1).page_no, 9999);
  EXPECT_EQ(tran(1).nominal, 498);
  EXPECT_EQ(tran(1).vat_code, 10);
  const PageRecord up = page(1, "UP.001");
  EXPECT_EQ(up.receipts_count, 1);
  EXPECT_EQ(up.receipts_total, 5000);
  EXPECT_EQ(page(1).receipts_count, 0);
  EXPECT_EQ(file("NOMINAL.001"), nominal_before);
}

TEST_F(Posting, HandEnteredVatSurvivesUntilTheRateOrTotalChanges) {
  choose('B', '1', "", 'R');
  // 10.00 typed over the offered 15.00, kept at the question.
  p.keys("\r\rSale\r1\r115\r10\r\rY\r\r");
  p.ext(kUp).keys("\r\rSale changed\r\r\r\r\r\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(1).details, "Sale changed        ");
  EXPECT_EQ(tran(1).vat, 1000);
  EXPECT_EQ(nominal(1).vat, 1000);

  // V in the VAT field: code 2 (zero rate) from the list, VAT from its rate.
  choose('B', '1', "", 'R');
  p.keys("\r\rZero rated\r1\r50\rV").ext(kDown).keys("\r\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(2).vat_code, 2);
  EXPECT_EQ(tran(2).vat, 0);
  // Enter through every field puts the account's own code back, VAT recomputed.
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(2).vat_code, 1);
  EXPECT_EQ(tran(2).vat, 652);
  EXPECT_EQ(nominal(1).total, 11500 + 5000);
  EXPECT_EQ(nominal(1).vat, 1000 + 652);
}

TEST_F(Posting, VatAboveTheTotalIsRefusedAndTypedVatOffTheRateIsAskedOnce) {
  // Larger than the total in size, either sign: refused, the field stays open.
  const struct {
    const char* total;
    const char* vat;
  } refused[] = {{"10", "25"}, {"10", "-25"}, {"-10", "-25"}, {"-10", "10.01"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.total) + " " + c.vat);
    choose('B', '1', "", 'R');
    p.keys("\r\rSale\r1\r").keys(std::string(c.total) + "\r").keys(std::string(c.vat) + "\r");
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_TRUE(row_has(25, "The VAT cannot be more than the total")) << picture();
  }
  EXPECT_TRUE(file("TRAN.001").empty() || tran(1).page_no == 0);
  // Asked again, the field offers the rate's VAT: Enter takes it.
  choose('B', '1', "", 'R');
  p.keys("\r\rSale\r1\r10\r25\r").keys("\r\r\r\r");
  // 10.00 typed over 15.00: asked; N asks the VAT again, offering 15.00.
  p.keys("\r\rSale\r1\r115\r10\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_EQ(tran(1).vat, 130);
  EXPECT_TRUE(row_has(25, "VAT at 15.00% is 15.00 - Keep the VAT typed [Y/N]?")) << picture();
  choose('B', '1', "", 'R');
  p.keys("\r\rSale\r1\r115\r10\r\rN\r\r\r\r");
  // A penny off the rate is not asked; nor is 0.00 with the zero rate chosen
  // in the code field after it.
  p.keys("\r\rSale\r1\r115\r15.01\r\r\r\r");
  p.keys("\r\rZero\r1\r50\r0\r").ext(kDown).keys("\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(tran(2).vat, 1500);
  EXPECT_EQ(tran(3).vat, 1501);
  EXPECT_EQ(tran(4).vat, 0);
  EXPECT_EQ(tran(4).vat_code, 2);
  EXPECT_EQ(nominal(1).vat, 130 + 1500 + 1501);

  // The analysis window's VAT field does the same for each analysis line.
  choose('B', '1', "", 'R');
  p.keys("\r\rMixed\r*").keys("Part A\r1\r10\r25\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "The VAT cannot be more than the total")) << picture();
  choose('B', '1', "", 'R');
  p.keys("\r\rMixed\r*").keys("Part A\r1\r115\r10\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(row_has(25, "VAT at 15.00% is 15.00 - Keep the VAT typed [Y/N]?")) << picture();
  choose('B', '1', "", 'R');
  p.keys("\r\rMixed\r*").keys("Part A\r1\r115\r10\r\rY").keys("\x1b").keys("\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(tran(5).nominal, -1);
  EXPECT_EQ(tran(5).vat, 1000);
  EXPECT_EQ(tran(6).vat, 1000);
}

TEST_F(Posting, ADateMoreThanAYearFromTheRunDateIsAskedAbout) {
  // The run date is 20.12.26.
  const struct {
    const char* date;
    bool asked;
  } cases[] = {{"010150", true}, {"191225", true}, {"201225", false}, {"201227", false},
               {"211227", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    choose('B', '1', "", 'R');
    p.keys("\r").keys(std::string(c.date) + "\r");
    ASSERT_TRUE(post().script_exhausted);
    EXPECT_EQ(row_has(25, "This date is more than a year from the run date - Use it [Y/N]?"), c.asked)
        << picture();
  }
  // N: the date is asked again as typed; Y takes it.
  choose('B', '1', "", 'R');
  p.keys("\r010150\rN");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_FALSE(row_has(25, "more than a year")) << picture();
  EXPECT_EQ(p.row_text(8).substr(9, 6), "010150") << picture();
  choose('B', '1', "", 'R');
  p.keys("\r010150\rN\rY").keys("Old sale\r1\r115\r\r\r\r\r");
  leave_all();
  ASSERT_TRUE(post().handed_over) << picture();
  EXPECT_EQ(tran(1).date, 500101);
  // Enter through the saved line asks nothing: its date is its own.
  const auto before = file("TRAN.001");
  choose('B', '1', "", 'R');
  p.ext(kUp).keys("\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_FALSE(row_has(25, "more than a year")) << picture();
  EXPECT_EQ(file("TRAN.001"), before);
}

TEST_F(Posting, NominalListOpensOnTheSidesFirstCodeAfterTenSeconds) {
  choose('B', '1', "", 'P');
  p.keys("\r\rGas\r").advance(11);
  ASSERT_TRUE(post().script_exhausted);
  EXPECT_TRUE(screen_has(" N O M I N A L   C O D E S ")) << picture();
  EXPECT_TRUE(screen_has("SRP TP STD RATE PURCHASES"));
  // The current entry stands on the fourth row in letter q.
  const int top = 10;
  EXPECT_NE(p.row_text(top + 4).find("SRP"), std::string::npos) << picture();
}

TEST_F(Posting, StartedByHandGoesStraightToTheMenu) {
  RunOutcome o = post(std::vector<std::uint8_t>{1});
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
}

}  // namespace
}  // namespace torv::posting_testing
