// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal summary (trading summary and income/expenditure statement)
// and the nominal trial balance, printed whole from a small set of lines.
#include <gtest/gtest.h>

#include <set>

#include "company/pages.h"
#include "company/session.h"
#include "reports/report_run.h"
#include "reports/reports_test_support.h"

namespace torv::reports_testing {
namespace {

const std::string kDashes(80, '-');

class NominalReports : public ReportSuite {
 protected:
  void SetUp() override {
    ReportSuite::SetUp();
    for (int p = 2; p <= 10; ++p) acct(p).include = 'N';
  }
  RunOutcome print_report(const std::string& selector) {
    p.keys("P");
    later("\x1b");
    return run(selector);
  }
  // Heading lines of the nominal reports on a plain printer.
  static std::vector<std::string> headings(const std::string& company, int title_indent,
                                           const std::string& title, int page) {
    return {std::string(34, ' ') + company,
            "20.12.26" + std::string(64, ' ') + "Page 00" + std::to_string(page),
            std::string(static_cast<std::size_t>(title_indent), ' ') + title,
            std::string(34, ' ') + "PAGES 1 TO 1",
            kDashes,
            ""};
  }
};

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}
std::vector<std::string> title(const std::string& t) { return {t, std::string(t.size(), '-'), ""}; }
// A total line with its amount ending in column 70.
std::vector<std::string> total(const std::string& label, const std::string& amount) {
  return {at({{51, std::string(20, '-')}}), at({{1, label}, {static_cast<int>(71 - amount.size()), amount}}),
          at({{61, std::string(10, '-')}}), ""};
}
std::vector<std::string> banner(const std::string& label, char fill, const std::string& amount) {
  return {"", std::string(80, fill), at({{1, label}, {static_cast<int>(81 - amount.size()), amount}}),
          std::string(80, fill), ""};
}
std::string listed(int n, const std::string& description, int col, const std::string& amount) {
  const std::string number = std::to_string(n);
  return at({{static_cast<int>(4 - number.size()), number}, {6, description}, {col, amount}});
}

TEST_F(NominalReports, TradingSummaryNetOfVatWithGrossProfitPercentage) {
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(143) = make_nominal("OI", "OI", "OTHER INCOME", 5, 'Y');  // automatic: listed at 0.00
  nom(144) = make_nominal("SLR", "OR", "SALES LEDGER RECEIPTS", 10);
  nom(151) = make_nominal("SRP", "TP", "STD RATE PURCHASES", 1);
  nom(201) = make_nominal("WAG", "EX", "WAGES & SALARIES", 10);
  nom(451) = make_nominal("CTB", "OP", "CASH TO BANK", 10);  // zero, not automatic: left out
  add_line(1, 'R', line("00001", 260101, "Sales", 1, 11500, 1500));
  add_analysed(1, 'R', line("00002", 260102, "Split", -1, 2800, 300),
               {line("", 0, "Sales part", 1, 2300, 300), line("", 0, "Ledger part", 144, 500, 0, 10)});
  add_line(1, 'R', line("00003", 260103, "Wages refund", 201, 500, 0, 10));  // a receipt to EX
  add_line(1, 'P', line("00004", 260104, "Stock", 151, 5750, 750));
  add_line(1, 'P', line("00005", 260105, "Wages", 201, 2000, 0, 10));
  ASSERT_TRUE(print_report("N1").handed_over) << p.dump_text();

  std::vector<std::string> expected = headings("Acme Trading", 28, "TRADING SUMMARY (Ex-Vat)", 1);
  append(expected, title("TURNOVER"));
  append(expected, {listed(1, "STANDARD RATE SALES", 55, "120.00")});
  append(expected, total("TOTAL TURNOVER", "120.00"));
  append(expected, title("COST OF SALES"));
  append(expected, {listed(151, "STD RATE PURCHASES", 56, "50.00")});
  append(expected, total("TOTAL COST OF SALES", "50.00"));
  // 70.00 of 120.00 is 58.33%; the figure was placed counting the codes.
  append(expected, {"", kDashes, at({{1, "GROSS PROFIT"}, {39, "(58.33%)"}, {76, "70.00"}}), kDashes, ""});
  append(expected, title("OTHER INCOME"));
  append(expected, {listed(143, "OTHER INCOME", 57, "0.00")});
  append(expected, total("TOTAL OTHER INCOME", "0.00"));
  append(expected, banner("TOTAL INCOME", '-', "70.00"));
  append(expected, title("OVERHEADS"));
  // The refund received on the wages account adds to it as a payment would.
  append(expected, {listed(201, "WAGES & SALARIES", 56, "25.00")});
  append(expected, total("TOTAL OVERHEADS", "25.00"));
  append(expected, banner("NET PROFIT", '-', "45.00"));
  append(expected, title("add OTHER RECEIPTS"));
  append(expected, {at({{1, "***"}, {6, "VAT ON OUTPUTS"}, {56, "18.00"}}),
                    listed(144, "SALES LEDGER RECEIPTS", 57, "5.00")});
  append(expected, total("TOTAL OTHER RECEIPTS", "23.00"));
  // The next title and its first line do not fit on the page.
  append(expected, {"", "Continued ..."});
  append(expected, headings("Acme Trading", 28, "TRADING SUMMARY (Ex-Vat)", 2));
  append(expected, title("less OTHER PAYMENTS"));
  append(expected, {at({{1, "***"}, {6, "VAT ON INPUTS"}, {57, "7.50"}})});
  append(expected, total("TOTAL OTHER PAYMENTS", "7.50"));
  append(expected, banner("NET CASH INCREASE (DECREASE)", '=', "60.50"));
  EXPECT_EQ(printed_lines(), expected) << printed_text();
}

// The summary takes an analysis block's six records from its first, as
// every walk of the books does: links inside the block that loop, end early
// or lead out of it change no figure.
TEST_F(NominalReports, AnAnalysisBlockCountsItsSixRecordsWhateverTheirLinks) {
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(144) = make_nominal("SLR", "OR", "SALES LEDGER RECEIPTS", 10);
  add_line(1, 'R', line("00001", 260101, "Sales", 1, 11500, 1500));
  const int n = add_analysed(1, 'R', line("00002", 260102, "Split", -1, 2800, 300),
                             {line("", 0, "Sales part", 1, 2300, 300),
                              line("", 0, "Ledger part", 144, 500, 0, 10)});
  const int first = trans.at(static_cast<std::size_t>(n - 1)).analysis_rec;
  ASSERT_TRUE(print_report("N1").handed_over) << p.dump_text();
  const auto sound = printed_lines();
  ASSERT_NE(printed_text().find("SALES LEDGER RECEIPTS"), std::string::npos) << printed_text();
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
    ASSERT_TRUE(print_report("N1").handed_over) << p.dump_text();
    EXPECT_EQ(printed_lines(), sound) << printed_text();
  }
}

TEST_F(NominalReports, WithoutTradingGroupsAnIncomeExpenditureStatementInDoubleWidth) {
  printer_code = "2";  // double width ESC W "1" / ESC W "0"
  clear_chart();
  nom(143) = make_nominal("OI", "OI", "GRANTS", 10);
  nom(201) = make_nominal("WAG", "EX", "WAGES", 10);
  add_line(1, 'R', line("00001", 260101, "Grant", 143, 9000, 0, 10));
  add_line(1, 'P', line("00002", 260102, "Wages", 201, 4000, 0, 10));
  ASSERT_TRUE(print_report("N1").handed_over) << p.dump_text();

  const std::string on = "\x1bW1", off = "\x1bW0";
  const auto lines = printed_lines();
  EXPECT_EQ(lines[2], std::string(3, ' ') + on + "INCOME/EXPENDITURE STATEMENT (Ex-Vat)" + off);
  EXPECT_EQ(p.printed.find("GROSS PROFIT"), std::string::npos);
  EXPECT_EQ(p.printed.find("TURNOVER"), std::string::npos);
  // Titles are underlined for double width; banners leave room for it.
  const int income = find_line(lines, on + "INCOME" + off);
  ASSERT_GE(income, 0) << printed_text();
  EXPECT_EQ(lines[static_cast<std::size_t>(income) + 1], std::string(12, '-'));
  EXPECT_GE(find_line(lines, on + "TOTAL INCOME" + off + std::string(46, ' ') + "     90.00"), 0);
  EXPECT_GE(find_line(lines, on + "EXCESS OF INCOME OVER EXPENDITURE" + off + std::string(4, ' ') +
                                 "     50.00"),
            0)
      << printed_text();
}

TEST_F(NominalReports, TrialBalanceColumnsTotalsAndAccountBalances) {
  clear_chart();
  nom(1) = make_nominal("SRS", "TI", "STANDARD RATE SALES", 1);
  nom(144) = make_nominal("SLR", "OR", "SALES LEDGER RECEIPTS", 10);
  nom(151) = make_nominal("SRP", "TP", "STD RATE PURCHASES", 1);
  nom(201) = make_nominal("WAG", "EX", "WAGES & SALARIES", 10, 'Y');
  page(1).opening_balance = page(1).closing_balance = 10000;
  // Bank 2 is not in the report: its balances print as 0.00.
  page(2).opening_balance = page(2).closing_balance = 5000;
  add_line(1, 'R', line("00001", 260101, "Refund", 1, -1000, 0, 2));  // TI below 0: a debit
  add_line(1, 'R', line("00002", 260102, "Ledger", 144, 5000, 0, 10));
  add_line(1, 'P', line("00003", 260103, "Stock", 151, 2300, 300));
  add_line(1, 'P', line("00004", 260104, "Wages", 201, 1000, 0, 10));
  ASSERT_TRUE(print_report("N3").handed_over) << p.dump_text();

  std::vector<std::string> expected = headings("ACME TRADING", 30, "NOMINAL TRIAL BALANCE", 1);
  append(expected, {at({{58, "DEBIT       CREDIT"}}), at({{58, "-----       ------"}}), ""});
  append(expected, {"TRADING INCOME (TI)", std::string(19, '-'),
                    listed(1, "STANDARD RATE SALES", 58, "10.00"), ""});
  append(expected, {"TRADING PURCHASES (TP)", std::string(22, '-'),
                    listed(151, "STD RATE PURCHASES", 58, "20.00"), ""});
  append(expected, {"EXPENSES (EX)", std::string(13, '-'), listed(201, "WAGES & SALARIES", 58, "10.00"), ""});
  append(expected, {"OTHER INCOME (OI)", std::string(17, '-'), ""});
  append(expected, {"OTHER RECEIPTS (OR)", std::string(19, '-'),
                    listed(144, "SALES LEDGER RECEIPTS", 71, "50.00"),
                    at({{1, "***"}, {6, "VAT ON OUTPUTS"}, {72, "0.00"}}), ""});
  append(expected, {"OTHER PAYMENTS (OP)", std::string(19, '-'),
                    at({{1, "***"}, {6, "VAT ON INPUTS"}, {59, "3.00"}})});
  const std::string rule = at({{51, "------------ ------------"}});
  append(expected, {rule, at({{58, "43.00"}, {71, "50.00"}}),
                    at({{1, "NET CASH INCREASE"}, {59, "7.00"}}), rule,
                    at({{58, "50.00"}, {71, "50.00"}}), at({{51, "============ ============"}})});
  // The balances on a page of their own, numbered from 1 again; the blank
  // line after the headings is not sent to the printer.
  std::vector<std::string> second = headings("ACME TRADING", 30, "BANK & CASH BALANCES", 1);
  append(expected, second);
  const std::string three_rule = at({{38, "------------ ------------ ------------"}});
  auto zero_row = [](int n, const std::string& name) {
    return at({{1, std::to_string(n) + "."}, {4, name}, {46, "0.00"}, {59, "0.00"}, {72, "0.00"}});
  };
  append(expected, {at({{43, "OPENING      CLOSING     INCREASE"}}),
                    at({{43, "-------      -------     --------"}}), "BANK ACCOUNTS", "-------------",
                    at({{1, "1."}, {4, "Bank Account 1."}, {44, "100.00"}, {57, "107.00"}, {72, "7.00"}})});
  for (int n = 2; n <= 5; ++n) append(expected, {zero_row(n, "Bank Account " + std::to_string(n) + ".")});
  append(expected, {three_rule, at({{44, "100.00"}, {57, "107.00"}, {72, "7.00"}}), three_rule, "",
                    "CASH ACCOUNTS", "-------------"});
  for (int n = 1; n <= 5; ++n) append(expected, {zero_row(n, "Cash Account " + std::to_string(n) + ".")});
  append(expected, {three_rule, at({{46, "0.00"}, {59, "0.00"}, {72, "0.00"}}), three_rule,
                    at({{1, "TOTAL INCREASE"}, {72, "7.00"}}), at({{64, "============"}})});
  EXPECT_EQ(printed_lines(), expected) << printed_text();
  EXPECT_EQ(testing::printed_sheets(printed_text()).size(), 2u);
}

// Another session posting while the selection screen is up: PAGE record 1's
// closing balance on disk changes when the program takes the key P. Whole
// reads of the PAGE file are counted.
class PostingMeanwhile : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  std::string page_file;
  std::int32_t closing = 0;  // written at P; 0 nothing written
  int page_reads = 0;
  bool read_key(std::string& raw) override {
    if (!MemoryPlatform::read_key(raw)) return false;
    if (raw == "P" && closing != 0) {
      auto bytes = testing::read_bytes(page_file);
      for (int i = 0; i < 4; ++i)
        bytes.at(28 + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(closing >> (8 * i));
      testing::write_bytes(page_file, bytes);
    }
    return true;
  }
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const Status st = MemoryPlatform::file_open(name, mode, fd);
    if (st.ok() && name.find("PAGE.") != std::string::npos) page_fds_.insert(fd);
    return st;
  }
  Status file_close(int fd) override {
    page_fds_.erase(fd);
    return MemoryPlatform::file_close(fd);
  }
  Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                    std::size_t& got) override {
    if (page_fds_.count(fd) != 0 && n > PageRecord::kSize) ++page_reads;
    return MemoryPlatform::file_pread(fd, off, buf, n, got);
  }

 private:
  std::set<int> page_fds_;
};

// The selection screen's balances come from the books read whole, and so do
// the print's figures. A read-only session reads them again for the print,
// since another session may have posted in between; a session that holds
// the lock (no other can write) reads them once for the screen and every
// print of the run.
TEST_F(NominalReports, TheBooksAreReadAgainForThePrintOnlyInAReadOnlySession) {
  add_line(1, 'R', line("00001", 260101, "Sales", 1, 700, 0));
  write_books();
  struct Case {
    ReadOnly session;
    std::int32_t posted;  // bank 1's closing balance written meanwhile; 0 none
    const char* keys;     // after the first P
    const char* closing;  // bank 1's closing balance on the (last) print
    int page_reads;
  };
  for (const Case c : {Case{ReadOnly::kOtherSession, 9999, "", "99.99", 2},
                       Case{ReadOnly::kOtherSession, 0, "P", "7.00", 3},
                       Case{ReadOnly::kNo, 0, "P", "7.00", 1}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.session)) + " " + c.keys + std::to_string(c.posted));
    PostingMeanwhile other_posting{books.path()};
    other_posting.share_dir = TORV_SHARE;
    other_posting.page_file = books.file("PAGE.001");
    other_posting.closing = c.posted;
    SharedState s = menu_state("N3");
    s.unused[0] = static_cast<std::uint8_t>(c.session);
    other_posting.incoming_block = pack_shared_state(s);
    other_posting.keys("P");
    if (*c.keys) other_posting.advance(0.01).keys(c.keys);
    other_posting.advance(0.01).keys("\x1b");
    ASSERT_TRUE(other_posting.run([&] { torv01_program(other_posting); }).handed_over)
        << other_posting.dump_text();
    // Bank 1's row of the balances: its closing balance in columns 51 to 62.
    std::vector<std::string> closings;
    for (const std::string& l : testing::printed_lines(other_posting.printed))
      if (l.rfind(at({{1, "1."}, {4, "Bank Account 1."}}), 0) == 0 && l.size() >= 62)
        closings.push_back(l.substr(50, 12));
    const std::string shown = std::string(12 - std::string(c.closing).size(), ' ') + c.closing;
    EXPECT_EQ(closings, std::vector<std::string>(*c.keys ? 2 : 1, shown)) << other_posting.printed;
    EXPECT_EQ(other_posting.page_reads, c.page_reads);
    write_books();
  }
}

// A record written by this run in between, to any file, makes the next
// report read the books again.
TEST_F(NominalReports, AWriteOfThisRunMakesTheBooksBeReadAgain) {
  using namespace torv::reports;
  write_books();
  ReportRun r(p);
  set_company_extension(r.s, 1);
  r.s.data_drive = r.s.control_drive = "C:";
  r.s.next_free_page = control.next_free_page;
  ASSERT_EQ(open_page_files(r.k, r.s), 0);
  read_books(r, false);
  EXPECT_EQ(page_at(r, 2).closing_balance, 0);
  PageRecord changed = page(2);
  changed.closing_balance = 4321;
  ASSERT_EQ(write_page(r.k, r.s, 2, changed), 0);
  read_books(r, false);
  EXPECT_EQ(page_at(r, 2).closing_balance, 4321);
}

}  // namespace
}  // namespace torv::reports_testing
