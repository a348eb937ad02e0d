// SPDX-License-Identifier: GPL-3.0-or-later
// The report program's frame and the nominal code list, run whole on the
// memory platform: the start by hand, the hand-back, and the printed list.
#include <gtest/gtest.h>

#include "company/itsa_category.h"
#include "reports/reports_test_support.h"

namespace torv::reports_testing {
namespace {

// Exercises the nominal code list through the whole program: a test adjusts the chart, VAT rates,
// printer or destination held by the fixture, starts a run, then checks either the captured print
// or the screen left behind. Those settings must be in place before the run starts. The
// started-by-hand case calls the program directly with an empty incoming block, and expects the
// menu hand-over with neither print nor returning message.
class CodeList : public ReportSuite {};

TEST_F(CodeList, StartedByHandHandsOverToTheMenuAtOnce) {
  write_books();
  p.incoming_block.clear();
  const RunOutcome o = p.run([&] { torv01_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(p.printed.empty());
  EXPECT_EQ(p.row_text(25).find("Returning"), std::string::npos);
}

TEST_F(CodeList, PrintsUsedNumbersAGapForEachRunOfEmptyOnesAndTheKey) {
  // Numbers 4 to 9 and 11 to 499 stay empty, and each run must collapse to one empty line.
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(2) = make_nominal("ZRS", "TI", "ZERO RATE SALES", 2);
  nom(3) = make_nominal("WAG", "EX", "WAGES", 10, 'Y');
  nom(3).fixed = 'Y';
  nom(10) = make_nominal("OI", "OI", "OTHER INCOME", 5);
  nom(500) = make_nominal("PL", "OP", "PURCHASE LEDGER PAYMENTS", 10);
  // This array counts from 0, while the report looks rates up by their number. The zero is padded
  // to five characters, hence "( 0.00%)" beside "(15.00%)".
  vat[1].rate = 0;  // VAT rate 2 at 0.00

  const RunOutcome o = run("N2");
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_NE(p.row_text(25).find("Returning To Main Menu - Please Wait"), std::string::npos);

  // Numbers are right-aligned in three columns, so 1 starts in column 3, 10 in column 2 and 500 in
  // column 1. The first empty line is the seventh heading. The one after 500 is printed ahead of
  // the key; a gap there would add a second.
  const std::vector<std::string> expected = {
      std::string(34, ' ') + "Acme Trading",
      "20.12.26" + std::string(64, ' ') + "Page 001",
      std::string(30, ' ') + "NOMINAL CODE LISTING",
      std::string(80, '-'),
      "No.         Description        Code  Group  Vat Code and Current Rate  (F) (A)",
      std::string(80, '-'),
      "",
      at({{3, "1"}, {6, "STANDARD RATE SALES"}, {33, "SRS"}, {39, "TI"}, {46, "1"}, {48, "-"},
          {50, "Standard 1"}, {62, "(15.00%)"}, {77, "N"}}),
      at({{3, "2"}, {6, "ZERO RATE SALES"}, {33, "ZRS"}, {39, "TI"}, {46, "2"}, {48, "-"},
          {50, "Zero     2"}, {62, "( 0.00%)"}, {77, "N"}}),
      // Rate number 10 shows its description but no rate.
      at({{3, "3"}, {6, "WAGES"}, {33, "WAG"}, {39, "EX"}, {45, "10"}, {48, "-"},
          {50, "O/Scope"}, {73, "F"}, {77, "Y"}}),
      "",
      at({{2, "10"}, {6, "OTHER INCOME"}, {33, "OI"}, {39, "OI"}, {46, "5"}, {48, "-"},
          {50, "Standard 5"}, {62, "(15.00%)"}, {77, "N"}}),
      "",
      at({{1, "500"}, {6, "PURCHASE LEDGER PAYMENTS"}, {33, "PL"}, {39, "OP"}, {45, "10"},
          {48, "-"}, {50, "O/Scope"}, {77, "N"}}),
      "",
      "     (F) - Fixed account intended for specific function. Not normally deleted",
      "     (A) - Automatic account (Prints on nominal summary even if zero balance)",
  };
  EXPECT_EQ(printed_lines(), expected) << p.printed;
}

TEST_F(CodeList, TheVatReturnSettingEndsTheLineAndGetsItsKey) {
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(2) = make_nominal("EUS", "TI", "EU SALES", 2);
  nom(2).set_vat_scope(NominalRecord::kScopeEuGoods);
  nom(3) = make_nominal("LOA", "OR", "LOANS", 1);
  nom(3).set_vat_scope(NominalRecord::kScopeOutside);
  ASSERT_TRUE(run("N2").handed_over) << p.dump_text();
  const std::vector<std::string> lines = printed_lines();
  ASSERT_GE(lines.size(), 12u) << p.printed;
  // Seven heading lines fill indexes 0 to 6, so number 1 is at index 7. Its last mark is in column
  // 77.
  EXPECT_EQ(lines[7].size(), 77u) << lines[7];  // by VAT code: nothing after (A)
  EXPECT_EQ(lines[8].substr(76), "N  E") << lines[8];
  EXPECT_EQ(lines[9].substr(76), "N  O") << lines[9];
  EXPECT_EQ(lines.back(), "     O / E at the end - VAT return: outside the scope / EU goods") << p.printed;
}

// Once any account has an income-tax category, each account's line is
// followed by its category ("not set" where none is); without one the list
// is as it always was (the test above).
TEST_F(CodeList, IncomeTaxCategoriesFollowEachLineOnceAnyIsSet) {
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(1).set_itsa_category(itsa::kTurnover);
  nom(2) = make_nominal("ENT", "EX", "ENTERTAINING", 1);
  nom(2).set_itsa_category(itsa::expense(7, true));
  nom(3) = make_nominal("DR", "OP", "DRAWINGS", 10);
  nom(3).set_itsa_category(itsa::kNotForIncomeTax);
  nom(4) = make_nominal("SUN", "EX", "SUNDRIES", 1);
  nom(5) = make_nominal("ODD", "EX", "DAMAGED BYTE", 1);
  nom(5).set_itsa_category(0x7F);
  ASSERT_TRUE(run("N2").handed_over) << p.dump_text();
  const std::vector<std::string> lines = printed_lines();
  ASSERT_GE(lines.size(), 17u) << p.printed;
  const std::vector<std::string> want = {
      "      Income tax: turnover",
      "      Income tax: businessEntertainmentCosts, disallowable",
      "      Income tax: not for income tax",
      "      Income tax: not set",
      "      Income tax: not set",
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[7 + 2 * i].substr(0, 3), "  " + std::to_string(i + 1)) << p.printed;
    EXPECT_EQ(lines[8 + 2 * i], want[i]) << p.printed;
  }
}

TEST_F(CodeList, DoubleWidthPrinterGetsItsPageStartAndCentredTitlesInDoubleWidth) {
  printer_code = "2";  // ESC/P: page start ESC C B, double width ESC W "1" / ESC W "0"
  ASSERT_TRUE(run("N2").handed_over);
  // The literal is split because a hex escape takes in every hex digit that follows, and C and B
  // are both hex digits.
  const std::string page_start = "\x1b" "CB";
  ASSERT_EQ(p.printed.rfind(page_start, 0), 0u) << p.printed;
  const auto lines = printed_lines();
  // Centring counts each letter as two columns: 12 letters take 24 of 80, leaving 28 blanks in
  // front.
  EXPECT_EQ(lines[0], page_start + std::string(28, ' ') + "\x1bW1" "Acme Trading" "\x1bW0");
  EXPECT_EQ(lines[2], std::string(20, ' ') + "\x1bW1" "NOMINAL CODE LISTING" "\x1bW0");
}

TEST_F(CodeList, PrintoutsToTheScreenGoToThePreview) {
  printout_dest = 0;
  // No key for the preview's first pause: the run stops there for a look.
  const RunOutcome o = run("N2");
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_TRUE(p.printed.empty());
  EXPECT_NE(p.row_text(2).find("Acme Trading"), std::string::npos) << p.dump_text();
  EXPECT_NE(p.row_text(4).find("NOMINAL CODE LISTING"), std::string::npos);
  // The seven headings occupy rows 2 to 8, which puts the first account on row 9.
  EXPECT_EQ(p.row_text(9).substr(0, 24), "  1  STANDARD RATE SALES");
  EXPECT_NE(p.row_text(23).find("Press any key to display more"), std::string::npos);
}

}  // namespace
}  // namespace torv::reports_testing
