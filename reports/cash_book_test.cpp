// SPDX-License-Identifier: GPL-3.0-or-later
// The cash book and the items brought forward printed from the selection
// screen: sections, lines in both layouts, analysed lines, block banking
// totals, control totals and the list of unused pages.
#include <gtest/gtest.h>

#include <climits>

#include "records/money_date.h"
#include "reports/report_run.h"
#include "reports/reports_test_support.h"

namespace torv::reports_testing {
namespace {

const std::string kDashes(80, '-');

class CashBook : public ReportSuite {
 protected:
  void only(std::initializer_list<int> positions) {
    for (int p = 1; p <= 10; ++p) acct(p).include = 'N';
    for (int p : positions) acct(p).include = 'Y';
  }
  // P, the block banking answer, then Esc once the print is done.
  RunOutcome print_cash_book(const std::string& block_answer = "\r") {
    p.keys("P").keys(block_answer);
    later("\x1b");
    return run("4");
  }
};

// Two-line layout (a printer without condensed print): every line of a
// small cash book page.
TEST_F(CashBook, PlainPrinterPrintsReceiptsPaymentsAndControlTotals) {
  only({1});
  page(1).opening_balance = 10000;
  page(1).first_date = 260101;
  page(1).last_date = 260131;
  TranRecord a = line("00001", 260102, "Smith & Co", 1, 11500, 1500, 1, "1001");
  a.comment = "Invoice 17";
  a.status = 'Y';
  add_line(1, 'R', a);
  add_line(1, 'R', line("00002", 260131, "Cash sales", 2, -250, 0, 2));
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();

  const std::string name = std::string(32, ' ') + "BANK ACCOUNT 1.";
  const std::string two_line_heads[] = {
      "TRAN      DATE     SOURCE                 NOM CODE   TOTAL  VAT CONTENT   V/C",
      "       (<-----------COMMENTS--------->)   (REFERENCE)"};
  const std::vector<std::string> expected = {
      std::string(34, ' ') + "ACME TRADING",
      "20.12.26" + std::string(64, ' ') + "Page 001",
      name,
      std::string(30, ' ') + "RECEIPTS FOR PAGE 1",
      kDashes,
      two_line_heads[0],
      two_line_heads[1],
      kDashes,
      at({{1, "00001"}, {9, "02.01.26"}, {20, "Smith & Co"}, {43, "SRS"}, {53, "115.00"},
          {67, "15.00"}, {75, "STD"}}),
      "       (Invoice 17                    )   (1001     *)",
      at({{1, "00002"}, {9, "31.01.26"}, {20, "Cash sales"}, {43, "ZRS"}, {54, "-2.50"},
          {68, "0.00"}, {75, "ZER"}}),
      at({{49, std::string(23, '=')}}),
      at({{53, "112.50"}, {67, "15.00"}}),
      at({{49, std::string(23, '=')}}),
      // Payments: a section of its own on a new page, nothing in it.
      std::string(34, ' ') + "ACME TRADING",
      "20.12.26" + std::string(64, ' ') + "Page 002",
      name,
      std::string(30, ' ') + "PAYMENTS FOR PAGE 1",
      kDashes,
      "TRAN      DATE     PAYEE                  NOM CODE   TOTAL  VAT CONTENT   V/C",
      "       (<-----------COMMENTS--------->)   (CHEQUE NO)",
      kDashes,
      std::string(30, ' ') + "NO TRANSACTIONS FOUND",
      std::string(34, ' ') + "ACME TRADING",
      "20.12.26" + std::string(64, ' ') + "Page 003",
      name,
      std::string(28, ' ') + "CONTROL TOTALS FOR PAGE 1",
      kDashes,
      "",
      "",
      std::string(21, ' ') + "Opening Balance       100.00  01.01.26",
      std::string(21, ' ') + "Add Receipts          112.50",
      std::string(39, ' ') + std::string(10, '-'),
      std::string(39, ' ') + "    212.50",
      std::string(21, ' ') + "Less Payments           0.00",
      std::string(39, ' ') + std::string(10, '-'),
      std::string(21, ' ') + "Closing Balance       212.50  31.01.26",
      std::string(39, ' ') + std::string(10, '='),
  };
  EXPECT_EQ(printed_lines(), expected) << printed_text();
}

// One-line layout (condensed print, double width): an analysed line prints
// one line per part and its subtotal; the comment rides on the first part.
TEST_F(CashBook, CondensedPrinterPrintsAnalysedLinesOnOneLineEach) {
  printer_code = "2";  // condensed SI / DC2, double width ESC W "1" / ESC W "0"
  only({6});
  TranRecord split = line("00007", 260215, "Mixed purchase", -1, 3000, 300, -1, "CHQ9");
  split.comment = "Split three ways";
  split.status = 'M';
  add_analysed(6, 'P', split,
               {line("", 0, "Stationery", 221, 1000, 100, 5),
                line("", 0, "Postage", 220, 2000, 200, 6)});
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();

  const std::string on = "\x0f", off = "\x12";
  const auto lines = printed_lines();
  const int head = find_line(lines, on + "TRAN      DATE     PAYEE                  NOM CODE   "
                                          "TOTAL  VAT CONTENT   V/C   <-----------COMMENTS--------->"
                                          "   CHEQUE NO" + off);
  ASSERT_GE(head, 0) << printed_text();
  const std::string part1 = at({{1, "00007"}, {9, "15.02.26"}, {20, "Stationery"}, {43, "ST"},
                                {54, "10.00+"}, {68, "1.00+"}, {75, "STD"}});
  const std::string part2 = at({{20, "Postage"}, {43, "POS"}, {54, "20.00+"}, {68, "2.00+"},
                                {75, "ZER"}});
  const std::string sub_rule = at({{49, std::string(10, '-')}, {62, std::string(10, '-')}});
  const std::vector<std::string> body = {
      kDashes,
      on + part1 + "   " + "Split three ways              " + "   " + "CHQ9     " + " (M)" + off,
      // The later parts carry the empty fields of the part before them.
      on + part2 + "   " + std::string(30, ' ') + "   " + std::string(9, ' ') + off,
      on + sub_rule + off,
      on + at({{54, "30.00"}, {68, "3.00"}}) + off,
      on + sub_rule + off,
      on + at({{49, std::string(23, '=')}}) + off,
      on + at({{54, "30.00"}, {68, "3.00"}}) + off,
      on + at({{49, std::string(23, '=')}}) + off,
  };
  ASSERT_GE(lines.size(), static_cast<std::size_t>(head) + 1 + body.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + head + 1, lines.begin() + head + 1 + static_cast<long>(body.size())), body);

  // Control totals in double width, 7 blanks in front.
  const std::string dw_on = "\x1bW1", dw_off = "\x1bW0";
  EXPECT_GE(find_line(lines, std::string(7, ' ') + dw_on + "Less Payments          30.00" + dw_off),
            0)
      << printed_text();
  EXPECT_GE(find_line(lines, std::string(7, ' ') + dw_on + "Closing Balance       -30.00" + dw_off),
            0);
}

// An analysis block is its six records from its first, as every walk of
// the books takes it: links inside a block that loop, end early or lead
// out of it change nothing of what is printed.
TEST_F(CashBook, AnAnalysisBlockPrintsItsSixRecordsWhateverTheirLinks) {
  printer_code = "2";
  only({6});
  add_line(6, 'P', line("00006", 260214, "Plain", 221, 500, 50, 5));
  TranRecord split = line("00007", 260215, "Mixed purchase", -1, 3500, 300, -1, "CHQ9");
  split.comment = "Split three ways";
  const int n = add_analysed(6, 'P', split,
                             {line("", 0, "Stationery", 221, 1000, 100, 5),
                              line("", 0, "Postage", 220, 2000, 200, 6),
                              line("", 0, "Sundries", 221, 500, 0, 6)});
  const int first = trans.at(static_cast<std::size_t>(n - 1)).analysis_rec;
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();
  const auto sound = printed_lines();
  ASSERT_NE(printed_text().find("Sundries"), std::string::npos) << printed_text();
  const auto links = trans;

  const struct {
    const char* what;
    int part;  // 0 .. 5: the block's record whose next link is changed
    int link;
  } cases[] = {{"ends after the first part", 0, 0},
               {"the first part onto itself", 0, first},
               {"back to the analysed line", 1, n},
               {"to the plain line", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trans = links;
    trans.at(static_cast<std::size_t>(first - 1 + c.part)).next_tran_rec = static_cast<std::int16_t>(c.link);
    p.printed.clear();
    ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();
    EXPECT_EQ(printed_lines(), sound) << printed_text();
  }
}

TEST_F(CashBook, BlockBankingTotalsOnlyWhenAskedAndCappedWhenHuge) {
  printer_code = "1";
  only({1});
  TranRecord b = line("00001", 260301, "Cheque A", 1, 600000000, 0, 10, "PAYIN1");
  b.block_marker = 'B';
  add_line(1, 'R', b);
  add_line(1, 'R', line("00002", 260301, "Cheque B", 1, 600000000, 0, 10));
  TranRecord e = line("00003", 260301, "Cheque C", 1, 100, 0, 10);
  e.block_marker = 'E';
  add_line(1, 'R', e);

  ASSERT_TRUE(print_cash_book("Y").handed_over) << p.dump_text();
  const auto lines = printed_lines();
  const int open = find_line(lines, "[");
  ASSERT_GE(open, 0) << printed_text();
  EXPECT_EQ(lines[static_cast<std::size_t>(open) + 1].substr(0, 5), "00001");
  const int ref = find_line(lines, "] Block/Cheque Reference : PAYIN1" + std::string(15, ' ') +
                                       "9999999.99");
  ASSERT_GE(ref, 0) << printed_text();
  EXPECT_EQ(lines[static_cast<std::size_t>(ref) - 1], at({{49, std::string(10, '-')}}));
  EXPECT_EQ(lines[static_cast<std::size_t>(ref) - 2].substr(0, 5), "00003");
  EXPECT_EQ(lines[static_cast<std::size_t>(ref) + 1], at({{49, std::string(10, '=')}}));

  // Without them, the markers print nothing extra.
  const std::size_t with_blocks = lines.size();
  p.printed.clear();
  ASSERT_TRUE(print_cash_book("N").handed_over);
  EXPECT_EQ(find_line(printed_lines(), "["), -1);
  EXPECT_EQ(printed_lines().size(), with_blocks - 4);
}

TEST_F(CashBook, UnusedPagesAreListedAsRunsPerAccount) {
  only({1, 6});
  acct(1).range = 'A';
  add_line(1, 'R', line("00001", 260101, "Opening", 1, 100, 0));
  add_page(1);  // 2
  add_page(1);  // 3
  add_page(1);  // 4
  add_line(add_page(1), 'P', line("00002", 260105, "Rent", 205, 50, 0, 9));  // 5
  add_page(1);  // 6: unused, the account's current page
  const auto o = print_cash_book();
  ASSERT_TRUE(o.handed_over) << p.dump_text();
  const auto lines = printed_lines();

  const std::string list_heading = std::string(30, ' ') + "LIST OF UNUSED PAGES";
  const int first_list = find_line(lines, list_heading);
  ASSERT_GE(first_list, 0) << printed_text();
  EXPECT_EQ(lines[static_cast<std::size_t>(first_list) + 1], kDashes);
  EXPECT_EQ(lines[static_cast<std::size_t>(first_list) + 3],
            std::string(26, ' ') + "BANK ACCOUNT 1 : PAGES 2 TO 4");
  // Page 5's receipts follow on a new page.
  EXPECT_EQ(lines[static_cast<std::size_t>(first_list) + 4], std::string(34, ' ') + "ACME TRADING");
  EXPECT_EQ(lines[static_cast<std::size_t>(first_list) + 7],
            std::string(30, ' ') + "RECEIPTS FOR PAGE 5");

  // Page 6 of bank 1 and page 1 of cash 1 make two runs of one page.
  const int second_list = find_line(lines, list_heading, static_cast<std::size_t>(first_list) + 1);
  ASSERT_GE(second_list, 0) << printed_text();
  const std::vector<std::string> tail(lines.begin() + second_list + 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{std::string(28, ' ') + "BANK ACCOUNT 1 : PAGE 6",
                                            std::string(28, ' ') + "CASH ACCOUNT 1 : PAGE 1"}));
}

// A long cash book: the sections and the lists of unused pages number on
// from the page before, past 999 in the same 8 columns, each page a sheet.
TEST_F(CashBook, PageNumbersRunOnThroughSectionsPast999EachPageOnItsOwnSheet) {
  only({1});
  acct(1).range = 'A';
  add_line(1, 'R', line("00001", 260101, "Opening", 1, 100, 0));
  for (int n = 2; n <= 340; ++n) {
    const int rec = add_page(1);
    if (n % 50 != 0) add_line(rec, 'R', line("00002", 260102, "Sales", 1, 100, 0));
  }
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();

  std::vector<std::string> numbers;
  for (const std::string& l : printed_lines()) {
    if (l.rfind("20.12.26", 0) != 0) continue;
    EXPECT_EQ(l.size(), 80u) << l;
    numbers.push_back(l.substr(72));
  }
  // 334 used pages of three sections each, and six lists of one unused page.
  ASSERT_EQ(numbers.size(), 334u * 3 + 6);
  EXPECT_EQ(testing::printed_sheets(printed_text()).size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string want = i + 1 < 1000 ? "Page " + std::string(3 - n.size(), '0') + n : "Page" + n;
    ASSERT_EQ(numbers[i], want) << i;
  }
}

// A side longer than a page goes on under the same headings: a line and
// its comment stay together (the page ends "Continued ..."), an analysed
// line runs on to the next page; every line once, in order.
TEST_F(CashBook, ASideLongerThanAPageGoesOnUnderItsHeadings) {
  only({1});
  auto tran = [](int n) {
    const std::string d = std::to_string(n);
    return std::string(5 - d.size(), '0') + d;
  };
  auto plain = [&](int n) {
    return std::vector<std::string>{
        at({{1, tran(n)}, {9, "02.01.26"}, {20, "Sales"}, {43, "SRS"}, {55, "1.00"},
            {68, "0.00"}, {75, "STD"}}),
        "       (" + ("C" + std::to_string(n) + std::string(30, ' ')).substr(0, 30) + ")"};
  };
  std::vector<std::string> tran_nos;  // kept alive for the records' texts
  for (int n = 1; n <= 55; ++n) tran_nos.push_back(tran(n));
  for (int n = 1; n <= 55; ++n) {
    TranRecord t = line(tran_nos[static_cast<std::size_t>(n - 1)].c_str(), 260102, "Sales", 1, 100, 0);
    t.comment = "C" + std::to_string(n);
    if (n != 54) {
      add_line(1, 'R', t);
      continue;
    }
    t.total = 600;
    add_analysed(1, 'R', t,
                 {line("", 0, "Slot 1", 1, 100, 0), line("", 0, "Slot 2", 1, 200, 0),
                  line("", 0, "Slot 3", 1, 300, 0)});
  }
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();

  const std::vector<std::string> sheets = testing::printed_sheets(printed_text());
  ASSERT_EQ(sheets.size(), 5u) << printed_text();
  std::vector<std::vector<std::string>> bodies;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> l = testing::printed_lines(sheets[i] + "\f");
    ASSERT_GT(l.size(), 8u);
    EXPECT_EQ(l[3], std::string(30, ' ') + "RECEIPTS FOR PAGE 1") << i;
    EXPECT_EQ(l[1].substr(72), "Page 00" + std::to_string(i + 1));
    bodies.emplace_back(l.begin() + 8, l.end());
  }
  std::vector<std::string> first, second;
  for (int n = 1; n <= 27; ++n)
    for (const std::string& l : plain(n)) first.push_back(l);
  first.push_back("");
  first.push_back("Continued ...");
  EXPECT_EQ(bodies[0], first);
  for (int n = 28; n <= 53; ++n)
    for (const std::string& l : plain(n)) second.push_back(l);
  ASSERT_EQ(bodies[1].size(), second.size() + 3);
  EXPECT_EQ(std::vector<std::string>(bodies[1].begin(), bodies[1].begin() + 52), second);
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(bodies[1][51 + static_cast<std::size_t>(k)].substr(19, 6), "Slot " + std::to_string(k));
  const std::vector<std::string> rest = {
      at({{49, std::string(10, '-')}, {62, std::string(10, '-')}}),
      at({{55, "6.00"}, {68, "0.00"}}),
      at({{49, std::string(10, '-')}, {62, std::string(10, '-')}}),
      plain(54)[1],
      plain(55)[0],
      plain(55)[1],
      at({{49, std::string(23, '=')}}),
      at({{54, "60.00"}, {68, "0.00"}}),
      at({{49, std::string(23, '=')}}),
  };
  EXPECT_EQ(bodies[2], rest);
}

// Stored texts keep their zero bytes; each prints as a blank in every
// column of both layouts, and a comment of blanks and zeros is no comment.
TEST_F(CashBook, ZeroBytesInStoredTextsPrintAsBlanks) {
  for (const char* printer : {"1", "2"}) {
    SCOPED_TRACE(printer);
    printer_code = printer;
    only({1});
    trans.clear();
    page(1) = default_page(1);
    TranRecord t = line("00001", 260102, "", 1, 100, 0);
    t.tran_no = std::string("0\0\0" "01", 5);
    t.details = std::string("Ab\0cd\0\0\0\0\0\0\0\0\0\0\0\0\0\0z", 20);
    t.reference = std::string("R\0" "5\0\0\0\0\0\0", 9);
    t.comment = std::string("\0x", 2) + std::string(27, '\0') + "y";
    add_line(1, 'R', t);
    TranRecord quiet = line("00002", 260102, "Quiet", 1, 100, 0);
    quiet.comment = std::string(" \0 ", 3) + std::string(27, '\0');
    add_line(1, 'R', quiet);
    p.printed.clear();
    ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();
    const auto lines = printed_lines();
    const std::string cols = at({{1, "0  01"}, {9, "02.01.26"}, {20, "Ab cd              z"},
                                 {43, "SRS"}, {55, "1.00"}, {68, "0.00"}, {75, "STD"}});
    const std::string comment = " x" + std::string(27, ' ') + "y";
    if (std::string(printer) == "1") {
      const int at_line = find_line(lines, cols);
      ASSERT_GE(at_line, 0) << printed_text();
      EXPECT_EQ(lines[static_cast<std::size_t>(at_line) + 1],
                "       (" + comment + ")   (R 5       )");
      // The quiet line has no comment line: the next is the totals' rule.
      const int q = find_line(lines, at({{1, "00002"}, {9, "02.01.26"}, {20, "Quiet"}, {43, "SRS"},
                                         {55, "1.00"}, {68, "0.00"}, {75, "STD"}}));
      ASSERT_GE(q, 0);
      EXPECT_EQ(lines[static_cast<std::size_t>(q) + 1], at({{49, std::string(23, '=')}}));
    } else {
      const std::string on = "\x0f", off = "\x12";
      EXPECT_GE(find_line(lines, on + cols + std::string(77 - cols.size(), ' ') + "   " + comment +
                                     "   R 5      " + off),
                0)
          << printed_text();
    }
  }
}

// Amounts fill their 10 columns up to 9999999.99 and -999999.99; one more
// digit prints "<TOO BIG>" (and a total line one character shorter).
TEST_F(CashBook, AmountsAtTheLimitsOfTheirColumns) {
  only({1});
  const std::int32_t totals[] = {999999999, 1000000000, -99999999, -100000000};
  for (const std::int32_t t : totals) add_line(1, 'R', line("00001", 260102, "Big", 1, t, -99999999));
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();
  const auto lines = printed_lines();
  const int first = find_line(lines, at({{1, "00001"}, {9, "02.01.26"}, {20, "Big"}, {43, "SRS"},
                                         {49, "9999999.99"}, {62, "-999999.99"}, {75, "STD"}}));
  ASSERT_GE(first, 0) << printed_text();
  const std::string shown[] = {"9999999.99", "<TOO BIG>", "-999999.99", "<TOO BIG>"};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(lines[static_cast<std::size_t>(first) + i],
              at({{1, "00001"}, {9, "02.01.26"}, {20, "Big"}, {43, "SRS"}, {49, shown[i]},
                  {62, "-999999.99"}, {75, "STD"}}));
  // 1,800,000,000 and -399,999,996 pence.
  EXPECT_EQ(lines[static_cast<std::size_t>(first) + 5], std::string(48, ' ') + "<TOO BIG>   <TOO BIG>");
}

// Each page is found along the account's chain whatever order the chain
// holds them in; a chain that loops back ends the walk.
TEST_F(CashBook, PagesAreFoundAlongAChainOutOfOrderAndALoopEndsTheWalk) {
  only({1});
  acct(1).range = 'S';
  acct(1).first_page = 1;
  acct(1).last_page = 4;
  const int two = add_page(1);
  const int three = add_page(1);
  add_line(1, 'R', line("00001", 260101, "One", 1, 100, 0));
  add_line(two, 'R', line("00002", 260102, "Two", 1, 100, 0));
  add_line(three, 'R', line("00003", 260103, "Three", 1, 100, 0));
  // The chain runs 1, 3, 2 and then back to 3.
  page(1).next_page_rec = static_cast<std::int16_t>(three);
  page(three).next_page_rec = static_cast<std::int16_t>(two);
  page(two).next_page_rec = static_cast<std::int16_t>(three);
  ASSERT_TRUE(print_cash_book().handed_over) << p.dump_text();

  std::vector<std::string> titles;
  for (const std::string& l : printed_lines())
    if (l.find("RECEIPTS FOR PAGE") != std::string::npos) titles.push_back(l.substr(30));
  EXPECT_EQ(titles, (std::vector<std::string>{"RECEIPTS FOR PAGE 1", "RECEIPTS FOR PAGE 2",
                                              "RECEIPTS FOR PAGE 3"}))
      << printed_text();
}

TEST_F(CashBook, ToTheScreenAlwaysUsesTheTwoLineLayout) {
  printer_code = "2";
  printout_dest = 0;
  only({1});
  add_line(1, 'R', line("00001", 260101, "Takings", 1, 100, 0));
  p.keys("P").keys("\r");  // no key for the first pause: the preview stays up
  const RunOutcome o = run("4");
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_TRUE(p.printed.empty());
  EXPECT_EQ(p.row_text(3).substr(72, 8), "Page 001");
  // The title in double width, as the screen shows it.
  EXPECT_NE(p.dump_text().find("R E C E I P T S   F O R   P A G E   1"), std::string::npos)
      << p.dump_text();
  EXPECT_EQ(p.row_text(7).substr(0, 25), "TRAN      DATE     SOURCE");
  EXPECT_EQ(p.row_text(8).substr(0, 16), "       (<-------");
  EXPECT_EQ(p.row_text(10).substr(0, 26), "00001   01.01.26   Takings");
}

class ItemsBroughtForward : public CashBook {};

TEST_F(ItemsBroughtForward, PrintsOnlyTheBankAccountsUnpresentedPages) {
  // Bank 1 has cheques only; bank 2's page is empty; cash 1 is included
  // but never takes part.
  only({1, 2, 6});
  add_line(-1, 'P', line("00001", 251230, "Supplier", 499, 4000, 0, 10, "100234"));
  add_line(6, 'R', line("00001", 260101, "Cash", 1, 100, 0));
  p.keys("R");  // not a command of this variant: refused with a beep
  p.keys("P");
  later("\x1b");
  const int beeps_before = p.beep_count();
  ASSERT_TRUE(run("2").handed_over) << p.dump_text();
  EXPECT_GT(p.beep_count(), beeps_before);

  const auto lines = printed_lines();
  const std::vector<std::string> expected = {
      std::string(34, ' ') + "ACME TRADING",
      "20.12.26" + std::string(64, ' ') + "Page 001",
      std::string(32, ' ') + "BANK ACCOUNT 1.",
      std::string(26, ' ') + "BANKINGS IN TRANSIT AT START",
      kDashes,
      "TRAN      DATE     SOURCE                 NOM CODE   TOTAL  VAT CONTENT   V/C",
      "       (<-----------COMMENTS--------->)   (REFERENCE)",
      kDashes,
      std::string(30, ' ') + "NO TRANSACTIONS FOUND",
      std::string(34, ' ') + "ACME TRADING",
      "20.12.26" + std::string(64, ' ') + "Page 002",
      std::string(32, ' ') + "BANK ACCOUNT 1.",
      std::string(26, ' ') + "UNPRESENTED CHEQUES AT START",
      kDashes,
      "TRAN      DATE     PAYEE                  NOM CODE   TOTAL  VAT CONTENT   V/C",
      "       (<-----------COMMENTS--------->)   (CHEQUE NO)",
      kDashes,
      at({{1, "00001"}, {9, "30.12.25"}, {20, "Supplier"}, {43, "UNP"}, {54, "40.00"},
          {68, "0.00"}, {75, "O/S"}}),
      std::string(39, ' ') + "   (100234    )",
      at({{49, std::string(23, '=')}}),
      at({{54, "40.00"}, {68, "0.00"}}),
      at({{49, std::string(23, '=')}}),
  };
  EXPECT_EQ(lines, expected) << printed_text();
}

// The line writers appended after what the line holds: stored texts with
// their zero bytes as blanks, dates in the books' form, amounts
// right-aligned or cut "<TOO BIG>".
TEST(ReportTexts, TextsDatesAndAmountsAppendedToALine) {
  // Zero bytes first, last, in runs and on both sides of each 8-byte block.
  const Text stored("\0bcdefg\0\0jklmno\0\0\0\0\0\0\0\0xyz\0", 27);
  Text shown("x\0", 2);  // what the line held is left as it is
  reports::append_printable(shown, stored);
  EXPECT_EQ(shown, Text("x\0", 2) + " bcdefg  jklmno        xyz ");

  for (const std::int32_t d : {0, 7, 260101, 991231, -260101, 1231231, INT_MIN, INT_MAX}) {
    Text line = "x";
    reports::append_date(line, d);
    EXPECT_EQ(line, "x" + format_date(d)) << d;
  }
  struct Amount {
    std::int64_t pence;
    int width;
    Text text;
  };
  const Amount amounts[] = {
      {0, 10, "      0.00"},
      {5, 4, "0.05"},
      {-5, 5, "-0.05"},
      {150000, 10, "   1500.00"},
      {150000, 4, "<TOO"},
      {-2147483648LL, 12, "-21474836.48"},
      {-2147483648LL, 11, "<TOO BIG>"},
      {900000000000000000LL, 40, Text(21, ' ') + "9000000000000000.00"},
      {1, 0, ""},
  };
  for (const Amount& a : amounts) {
    Text line = "x";
    reports::append_money(line, a.pence, a.width);
    EXPECT_EQ(line, "x" + a.text) << a.pence << " in " << a.width;
  }
}

}  // namespace
}  // namespace torv::reports_testing
