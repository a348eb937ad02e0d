// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal history report run whole: a company created through the main
// menu, lines saved through the page store with their nominal postings, the
// menu's hand-over for item 6, 4, and the printed report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "company/book_walk.h"
#include "company/book_walk_test_support.h"
#include "company/company.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "console/screen.h"
#include "history/history.h"
#include "history/history_run.h"
#include "services/printed_test_support.h"
#include "menu/menu_test_support.h"
#include "services/files.h"

namespace torv {
namespace {

class History : public menu_testing::MenuSuite {
 protected:
  std::vector<std::uint8_t> block;  // what the menu hands to torv02

  // The menu run must end in a hand-over to torv02 with selector 4. Otherwise the test stops here,
  // before a wrong block can reach the report.
  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torv02");
    create_books();
    p.keys("x\r6\r4\r");  // disclaimer, run date, nominal reports, history
    const RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << picture();
    ASSERT_EQ(o.program, "torv02");
    SharedState s = state_of(o);
    ASSERT_EQ(s.selector, "4");
    s.printer_code = "1";  // a plain printer: no print codes in the bytes
    // Any value but 0 makes the selection screen show PRINTER; 0 would show SCREEN.
    s.printout_dest = -1;
    s.auto_printer_test = "N";
    block = pack_shared_state(s);
  }

  // Runs `body` with the company's page, line and nominal files open, as
  // posting would; the counters it moves go into the block.
  void with_books(const std::function<void(Kit&, SharedState&)>& body) {
    // The state lives outside the run's lambda, so the counters that `body` moves are still there
    // to be packed once the run is over.
    SharedState s = state_of_block();
    const RunOutcome o = p.run([&] {
      Kit k(p);
      SCR00(k);
      s.control_file = static_cast<std::int16_t>(
          FIL25(k, s.control_drive + kControlStem + s.extension_text, kControlRecordLength));
      ASSERT_EQ(open_page_files(k, s), 0);
      s.nominal_file = static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), 64));
      body(k, s);
      close_all_files(k);
    });
    // Each of these outcomes means that the run broke off before its end, so the state would not
    // be fit to pack.
    ASSERT_FALSE(o.ended || o.handed_over || o.script_exhausted) << picture();
    // The numbers belong to files that this run has closed. They are zeroed so that the next
    // program starts without them and opens its own.
    s.control_file = s.tran_file = s.page_file = s.nominal_file = 0;
    block = pack_shared_state(s);
  }

  SharedState state_of_block() const {
    SharedState s;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(unpack_shared_state(block, s));
    return s;
  }

  // Builds a line as stored: amounts in hundredths and dates as YYMMDD, so 11500 on 260101 prints
  // as 115.00 on 01.01.26. An empty reference leaves the record's field at its default.
  static TranRecord line(const char* tran_no, std::int32_t date, const char* details, int nominal,
                         std::int32_t total, std::int32_t vat, const char* reference = "") {
    TranRecord t;
    t.tran_no = tran_no;
    t.date = date;
    t.details = details;
    t.nominal = static_cast<std::int16_t>(nominal);
    t.vat_code = 1;
    t.total = total;
    t.vat = vat;
    if (*reference) t.reference = reference;
    return t;
  }

  // Saves `t` as the next line of a side of PAGE record `page_rec`, split
  // over `parts` when given, and posts it to the nominal accumulators.
  static void save(Kit& k, SharedState& s, int page_rec, char side, TranRecord t,
                   const std::vector<TranRecord>& parts = {}) {
    PageSide ps;
    ASSERT_EQ(load_side(k, s, page_rec, side, ps), 0);
    AnalysisBlock split{};
    for (std::size_t i = 0; i < parts.size(); ++i) split[i] = parts[i];
    for (TranRecord& a : split) a.analysis_rec = kAnalysisLive;
    if (!parts.empty()) t.nominal = t.vat_code = -1;
    auto post = [&] {
      auto add = [&](const TranRecord& r) {
        if (r.nominal <= 0) return;
        NominalRecord n;
        (void)read_nominal(k, s, r.nominal, n);  // a failure shows in what the test compares
        n.total += r.total;
        n.vat += r.vat;
        (void)write_nominal(k, s, r.nominal, n);  // a failure shows in what the test compares
      };
      if (parts.empty()) add(t);
      for (const TranRecord& a : parts) add(a);
    };
    ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t,
                        parts.empty() ? nullptr : &split, post),
              0);
  }

  // Bank 1 holds a sale and a receipt split between sales and grants; cash
  // 1 a February receipt to grants; bank 2 wages, outside nominals 1..150.
  void post_fixture() {
    // The accumulators end at 11500 + 2300 = 13800 for nominal 1, 1000 + 500 = 1500 for 143 and
    // 20000 for 201. Page record 6 is cash 1 because the five banks come first. The nominal 0
    // given for the mixed receipt is replaced in save().
    with_books([&](Kit& k, SharedState& s) {
      save(k, s, 1, 'R', line("00001", 260101, "Cash sales", 1, 11500, 1500, "INV1"));
      save(k, s, 1, 'R', line("00002", 260115, "Mixed receipt", 0, 3300, 300, "INV2"),
           {line("", 0, "Sales part", 1, 2300, 300), line("", 0, "Grant part", 143, 1000, 0)});
      save(k, s, 6, 'R', line("00003", 260210, "Other income", 143, 500, 0, "R7"));
      save(k, s, 2, 'P', line("00004", 260120, "Wages", 201, 20000, 0, "CHQ9"));
    });
  }

  // Runs torv02 on the block with the keys queued so far, then Esc at the
  // question that follows the print.
  RunOutcome report(const std::string& keys) {
    p.keys(keys);
    // After printing, run_selection asks its question again. This Esc answers it and lets the
    // program hand back to the menu.
    p.advance(0.01).keys("\x1b");
    // Set for each call, so a test can run the report twice from the same state.
    p.incoming_block = block;
    return p.run([&] { torv02_program(p); });
  }

  // The printed lines of every sheet (line and page ends checked, then removed).
  std::vector<std::string> printed_lines() const { return testing::printed_lines(p.printed); }

  // Runs torv02 with `keys` to a CSV file and returns its rows (`text` the
  // file as written).
  std::vector<std::vector<std::string>> csv_report(const std::string& keys, std::string& text) {
    SharedState s = state_of_block();
    s.printer_code = "S";
    block = pack_shared_state(s);
    p.keys(keys);
    p.advance(0.01).keys(" ");  // the message naming the file
    EXPECT_TRUE(report("").handed_over) << picture();
    std::string name;
    for (const auto& f : std::filesystem::directory_iterator(books.path()))
      if (f.path().extension() == ".csv") name = f.path().string();
    EXPECT_FALSE(name.empty()) << picture();
    EXPECT_EQ(std::filesystem::path(name).filename().string().rfind("nominal-history-", 0), 0u) << name;
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return testing::parse_csv(text);
  }

  void set_nominal_total(int n, std::int32_t total) {
    // Changes the file behind the report's back, to make it disagree with the lines. Records are
    // 64 bytes and numbered from 1, so nominal 2 starts at byte 64. Call it after the fixture is
    // posted, since posting adds to whatever total is there.
    auto bytes = testing::read_bytes(books.file("NOMINAL.001"));
    NominalRecord r = NominalRecord::unpack(bytes.data() + (n - 1) * 64);
    r.total = total;
    const auto packed = r.pack();
    std::copy(packed.begin(), packed.end(), bytes.begin() + (n - 1) * 64);
    testing::write_bytes(books.file("NOMINAL.001"), bytes);
  }
};

// A line of blanks with texts at 1-based columns, trailing blanks removed.
std::string at(std::initializer_list<std::pair<int, std::string>> parts) {
  // The line grows only as far as a text needs, and a later text overwrites an earlier one where
  // they meet. {3, "1"} and {5, "SRS"} give two blanks, "1", a blank and "SRS".
  std::string line;
  for (const auto& [col, text] : parts) {
    const std::size_t c = static_cast<std::size_t>(col - 1);
    if (line.size() < c + text.size()) line.resize(c + text.size(), ' ');
    line.replace(c, text.size(), text);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Texts ending in the columns of gross (58), VAT (66) and balance (78).
std::pair<int, std::string> gross_at(const std::string& t) { return {59 - static_cast<int>(t.size()), t}; }
// "15.00" has five characters, so it starts at 67 - 5 = 62 and ends in column 66.
std::pair<int, std::string> vat_at(const std::string& t) { return {67 - static_cast<int>(t.size()), t}; }
// A minus sign counts as a character: "-200.00" starts in column 72 and still ends in 78.
std::pair<int, std::string> balance_at(const std::string& t) { return {79 - static_cast<int>(t.size()), t}; }

// A posting line: date, account, page, number, details, reference, amounts,
// running balance, side.
std::string posted(const std::string& date, const std::string& account, const std::string& tran,
                   const std::string& details, const std::string& reference,
                   const std::string& gross, const std::string& vat, const std::string& balance,
                   const std::string& side) {
  // The page is fixed at 1, so this helper suits only lines on the first page of their account.
  return at({{1, date}, {10, account}, {16, "1"}, {18, tran}, {24, details}, {40, reference},
             gross_at(gross), vat_at(vat), balance_at(balance), {80, side}});
}

// An empty balance only pads the line with blanks, which at() strips again, so group and file
// totals can leave it out.
std::string amounts(const std::string& label, const std::string& gross, const std::string& vat,
                    const std::string& balance = "") {
  return at({{1, label}, gross_at(gross), vat_at(vat), balance_at(balance)});
}

std::string brought_forward_at(const std::string& label, const std::string& balance) {
  return at({{1, label}, balance_at(balance)});
}
std::string brought_forward(const std::string& date, const std::string& balance) {
  return brought_forward_at("Balance brought forward at " + date, balance);
}

// The dashes span columns 49 to 58, 60 to 66 and 68 to 78, ending where the gross, VAT and balance
// texts end.
const std::string kRule =
    at({{49, std::string(10, '-')}, {60, std::string(7, '-')}, {68, std::string(11, '-')}});
const std::string kDoubleRule =
    at({{49, std::string(10, '=')}, {60, std::string(7, '=')}, {68, std::string(11, '=')}});
const std::string kNetHeading = "NET BY GROUP (RECEIPTS LESS PAYMENTS)";

// The headings of page 1; `indent` centres the range line (halves go to even).
std::vector<std::string> headings(int indent, const std::string& range) {
  // Six lines, which is why tests that look only at the body start at index 6. A range of 25
  // characters leaves 55 columns, half is 27.5, and the even neighbour gives an indent of 28; 53
  // characters leave 27, and 13.5 becomes 14.
  return {std::string(34, ' ') + "Acme Trading",
          "20.12.26" + std::string(64, ' ') + "Page 001",
          std::string(29, ' ') + "NOMINAL HISTORY REPORT",
          std::string(static_cast<std::size_t>(indent), ' ') + range,
          at({{1, "DATE"}, {10, "AC"}, {13, "PAGE"}, {18, "TRAN"}, {24, "DETAILS"},
              {40, "REFERENCE"}, {54, "GROSS"}, {64, "VAT"}, {72, "BALANCE"}, {80, "S"}}),
          std::string(80, '-')};
}

// The keys answer the five fields in turn (from, to, group, two dates), and P prints. Nominal 201
// lies outside the range, so neither its account nor group EX may appear.
TEST_F(History, ListsEachAccountsLinesAcrossAccountsWithAnalysisSlotsAndChecksTheFile) {
  post_fixture();
  // Nominals 1 to 150 by number, no dates; print.
  const RunOutcome o = report("1\r150\r\r\r\rP");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");

  std::vector<std::string> expected = headings(28, "NOMINAL ACCOUNTS 1 TO 150");
  // The balance runs on within an account (115.00 + 23.00 = 138.00) and starts again at the next.
  // Nominals without lines or file totals, such as 2, are passed over. With no dates chosen there
  // is no brought-forward line and no "Lines of all dates".
  const std::vector<std::string> body = {
      at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      posted("01.01.26", "B1", "00001", "Cash sales", "INV1", "115.00", "15.00", "115.00", "R"),
      // The slot is shown with its parent line's date, number and reference.
      posted("15.01.26", "B1", "00002", "Sales part", "INV2", "23.00", "3.00", "138.00", "R"),
      kRule,
      amounts("TOTAL 1 SRS", "138.00", "18.00", "138.00"),
      amounts("Nominal file totals", "138.00", "18.00"),
      "",
      at({{1, "143"}, {5, "OI"}, {10, "OTHER INCOME"}, {37, "(OI)"}}),
      std::string(40, '-'),
      posted("15.01.26", "B1", "00002", "Grant part", "INV2", "10.00", "0.00", "10.00", "R"),
      posted("10.02.26", "C1", "00003", "Other income", "R7", "5.00", "0.00", "15.00", "R"),
      kRule,
      amounts("TOTAL 143 OI", "15.00", "0.00", "15.00"),
      amounts("Nominal file totals", "15.00", "0.00"),
      "",
      kDoubleRule,
      kNetHeading,
      amounts("GROUP OI", "15.00", "0.00"),
      amounts("GROUP TI", "138.00", "18.00"),
      amounts("ALL GROUPS", "153.00", "18.00"),
      kDoubleRule,
  };
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(printed_lines(), expected) << p.printed;
}

// A read of the books ignored at the I/O error dialog: the report built
// without the lines says so first in print and on the screen after it.
TEST_F(History, AReportBuiltAfterAnIgnoredReadSaysSo) {
  post_fixture();
  p.lock_release("C:LOCK.001");  // the menu's session has ended
  testing::FailingWholeRead broken(books.path());
  broken.share_dir = p.share_dir;
  broken.incoming_block = block;
  broken.keys("1\r150\r\r\r\rPI");
  broken.run([&] { torv02_program(broken); });
  const std::vector<std::string> lines = testing::printed_lines(broken.printed);
  ASSERT_GE(lines.size(), 2u) << broken.printed << broken.dump_text();
  EXPECT_NE(std::find(lines.begin(), lines.end(), kIncompleteNote), lines.end()) << broken.printed;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Sales part") != std::string::npos; }),
            0);
  EXPECT_NE(broken.row_text(25).find(kIncompleteNote), std::string::npos) << broken.dump_text();
  // Read whole, the same books print without the note.
  testing::FailingWholeRead sound(books.path());
  sound.failures = 0;
  sound.share_dir = p.share_dir;
  sound.incoming_block = block;
  sound.keys("1\r150\r\r\r\rP");
  sound.run([&] { torv02_program(sound); });
  const std::vector<std::string> whole = testing::printed_lines(sound.printed);
  EXPECT_EQ(std::find(whole.begin(), whole.end(), kIncompleteNote), whole.end());
  EXPECT_NE(std::count_if(whole.begin(), whole.end(),
                          [](const std::string& l) { return l.find("Sales part") != std::string::npos; }),
            0);
}

TEST_F(History, AsACsvFileEachLineAndTotalIsARowWithIsoDatesAndDecimalAmounts) {
  post_fixture();
  std::string text;
  const auto rows = csv_report("1\r150\r\r\r\rP", text);
  const std::vector<std::vector<std::string>> expected = {
      {"nominal", "code", "name", "date", "account", "page", "transaction", "details", "reference",
       "gross", "vat", "net", "side", "balance"},
      {"1", "SRS", "STANDARD RATE SALES", "2026-01-01", "B1", "1", "00001", "Cash sales", "INV1",
       "115.00", "15.00", "100.00", "R", "115.00"},
      {"1", "SRS", "STANDARD RATE SALES", "2026-01-15", "B1", "1", "00002", "Sales part", "INV2",
       "23.00", "3.00", "20.00", "R", "138.00"},
      {"1", "SRS", "", "", "", "", "", "TOTAL", "", "138.00", "18.00", "120.00", "", "138.00"},
      {"1", "SRS", "", "", "", "", "", "Nominal file totals", "", "138.00", "18.00", "120.00", "", ""},
      {"143", "OI", "OTHER INCOME", "2026-01-15", "B1", "1", "00002", "Grant part", "INV2", "10.00",
       "0.00", "10.00", "R", "10.00"},
      {"143", "OI", "OTHER INCOME", "2026-02-10", "C1", "1", "00003", "Other income", "R7", "5.00",
       "0.00", "5.00", "R", "15.00"},
      {"143", "OI", "", "", "", "", "", "TOTAL", "", "15.00", "0.00", "15.00", "", "15.00"},
      {"143", "OI", "", "", "", "", "", "Nominal file totals", "", "15.00", "0.00", "15.00", "", ""},
      {"", "", "", "", "", "", "", "GROUP OI", "", "15.00", "0.00", "15.00", "", ""},
      {"", "", "", "", "", "", "", "GROUP TI", "", "138.00", "18.00", "120.00", "", ""},
      {"", "", "", "", "", "", "", "ALL GROUPS", "", "153.00", "18.00", "135.00", "", ""},
  };
  EXPECT_EQ(rows, expected) << text;
}

TEST_F(History, CodesAndDatesChooseTheLinesAndADifferenceFromTheFileIsFlagged) {
  post_fixture();
  // The lines make 13800 against 12000 here, so the report must show a difference of 18.00.
  set_nominal_total(1, 12000);  // the file says 120.00 where the lines make 138.00
  // From SRS to OI by code; a date that does not exist is asked again;
  // January 2026 only.
  const RunOutcome o = report("0\rSRS\r0\rOI\r\r320126\r010126\r310126\rP");
  ASSERT_TRUE(o.handed_over) << picture();

  const auto lines = printed_lines();
  // Guards the index and the iterator offset below, which would run past the end of a shorter
  // report.
  ASSERT_GE(lines.size(), 6u) << p.printed;
  EXPECT_EQ(lines[3], std::string(14, ' ') + "NOMINAL ACCOUNTS 1 TO 143  FROM 01.01.26  TO 31.01.26");
  const std::vector<std::string> body(lines.begin() + 6, lines.end());
  // Dates limit the printed lines and their totals, but the check against the file takes lines of
  // all dates. Nominal 143 shows 10.00 for January, yet 15.00 is compared with the file, so it is
  // not flagged. The group totals follow the printed lines: 10.00 + 138.00 = 148.00.
  const std::vector<std::string> expected = {
      at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      brought_forward("01.01.26", "0.00"),
      posted("01.01.26", "B1", "00001", "Cash sales", "INV1", "115.00", "15.00", "115.00", "R"),
      posted("15.01.26", "B1", "00002", "Sales part", "INV2", "23.00", "3.00", "138.00", "R"),
      kRule,
      amounts("TOTAL 1 SRS", "138.00", "18.00", "138.00"),
      amounts("Lines of all dates", "138.00", "18.00"),
      amounts("Nominal file totals", "120.00", "18.00"),
      amounts("*** DIFFERENCE (lines - file)", "18.00", "0.00"),
      "",
      at({{1, "143"}, {5, "OI"}, {10, "OTHER INCOME"}, {37, "(OI)"}}),
      std::string(40, '-'),
      brought_forward("01.01.26", "0.00"),
      // The February receipt is outside the dates; the check still counts it.
      posted("15.01.26", "B1", "00002", "Grant part", "INV2", "10.00", "0.00", "10.00", "R"),
      kRule,
      amounts("TOTAL 143 OI", "10.00", "0.00", "10.00"),
      amounts("Lines of all dates", "15.00", "0.00"),
      amounts("Nominal file totals", "15.00", "0.00"),
      "",
      kDoubleRule,
      kNetHeading,
      amounts("GROUP OI", "10.00", "0.00"),
      amounts("GROUP TI", "138.00", "18.00"),
      amounts("ALL GROUPS", "148.00", "18.00"),
      kDoubleRule,
      "*** 1 ACCOUNT DIFFERS FROM THE NOMINAL FILE ***",
  };
  EXPECT_EQ(body, expected) << p.printed;
}

TEST_F(History, AnAccountWithoutLinesButWithFileTotalsIsListedAsADifference) {
  post_fixture();
  // Non-zero file totals alone must bring the account into the report: 0 - 999 gives the
  // difference of -9.99.
  set_nominal_total(2, 999);  // ZERO RATE SALES: nothing posted to it
  ASSERT_TRUE(report("2\r2\r\r\r\rP").handed_over) << picture();
  const auto lines = printed_lines();
  const std::vector<std::string> body(lines.begin() + 6, lines.end());
  // With a single group in the report, the ALL GROUPS line is left out.
  const std::vector<std::string> expected = {
      at({{3, "2"}, {5, "ZRS"}, {10, "ZERO RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      "No lines posted",
      kRule,
      amounts("TOTAL 2 ZRS", "0.00", "0.00", "0.00"),
      amounts("Nominal file totals", "9.99", "0.00"),
      amounts("*** DIFFERENCE (lines - file)", "-9.99", "0.00"),
      "",
      kDoubleRule,
      kNetHeading,
      amounts("GROUP TI", "0.00", "0.00"),
      kDoubleRule,
      "*** 1 ACCOUNT DIFFERS FROM THE NOMINAL FILE ***",
  };
  EXPECT_EQ(body, expected) << p.printed;
}

TEST_F(History, AnAccountsHeadingIsNotLeftAtTheFootOfAPage) {
  // 49 lines on SRS fill 55 of page 1's 57 lines: the OI heading, its rule
  // and first line would not fit in the two left.
  with_books([&](Kit& k, SharedState& s) {
    // The 55 lines are two of heading, 49 postings and four to close the account: rule, total,
    // file totals and a blank.
    for (int i = 1; i <= 49; ++i) save(k, s, 1, 'R', line("00001", 260101, "Sale", 1, 100, 0));
    save(k, s, 1, 'P', line("00002", 260102, "Grant back", 143, 100, 0));
  });
  ASSERT_TRUE(report("1\r143\r\r\r\rP").handed_over) << picture();
  const auto lines = printed_lines();
  const std::string oi = at({{1, "143"}, {5, "OI"}, {10, "OTHER INCOME"}, {37, "(OI)"}});
  // The date and page number form the second heading line, so the company name stands one line
  // above and the last line of page 1 two above.
  const auto page2 = std::find(lines.begin(), lines.end(), "20.12.26" + std::string(64, ' ') + "Page 002");
  ASSERT_NE(page2, lines.end()) << p.printed;
  EXPECT_EQ(*(page2 - 2), "Continued ...");
  ASSERT_LT(page2 + 5, lines.end());
  // Title, range, column names and rule follow the found line, which puts the first body line five
  // below it.
  EXPECT_EQ(*(page2 + 5), oi) << p.printed;
  // A single match shows that the heading was moved to page 2 and not printed on both pages.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), oi), 1);
}

TEST_F(History, AGroupsAccountsWithTheBalanceBroughtForwardAndPaymentsTakenOff) {
  post_fixture();
  // Every account of group TI from 10.01.26: the January 1 sale is brought forward.
  ASSERT_TRUE(report("1\r500\rTI\r100126\r\rP").handed_over) << picture();
  auto lines = printed_lines();
  ASSERT_GE(lines.size(), 6u) << p.printed;
  EXPECT_EQ(lines[3], std::string(15, ' ') + "NOMINAL ACCOUNTS 1 TO 500  GROUP TI  FROM 10.01.26");
  std::vector<std::string> body(lines.begin() + 6, lines.end());
  // The first sale lies before the start date and appears only in the opening 115.00. The total
  // line therefore shows 23.00 gross for the period beside a closing balance of 115.00 + 23.00 =
  // 138.00.
  std::vector<std::string> expected = {
      at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      brought_forward("10.01.26", "115.00"),
      posted("15.01.26", "B1", "00002", "Sales part", "INV2", "23.00", "3.00", "138.00", "R"),
      kRule,
      amounts("TOTAL 1 SRS", "23.00", "3.00", "138.00"),
      amounts("Lines of all dates", "138.00", "18.00"),
      amounts("Nominal file totals", "138.00", "18.00"),
      "",
      kDoubleRule,
      kNetHeading,
      amounts("GROUP TI", "23.00", "3.00"),
      kDoubleRule,
  };
  EXPECT_EQ(body, expected) << p.printed;

  // A payment runs the balance down and counts against its group.
  p.printed.clear();
  ASSERT_TRUE(report("1\r500\rEX\r\r\rP").handed_over) << picture();
  lines = printed_lines();
  ASSERT_GE(lines.size(), 9u) << p.printed;
  // Index 8 is the first posting: six heading lines, then the account's name and its rule. Without
  // a start date no brought-forward line comes between.
  EXPECT_EQ(lines[8], posted("20.01.26", "B2", "00004", "Wages", "CHQ9", "200.00", "0.00",
                             "-200.00", "P"));
  // The group line is last but one only if nothing follows the double rule. A notice of differing
  // accounts would shift it, so this also shows that the payment agrees with the file.
  EXPECT_EQ(lines[lines.size() - 2], amounts("GROUP EX", "-200.00", "0.00")) << p.printed;
}

// The key scripts stop right after the wrong entry. The program is then waiting at the same field
// with its message still on row 25, because an error holds back the field's prompt until a key is
// typed.
TEST_F(History, WrongEntriesAreRefusedWithAMessageAndAskedAgain) {
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {"0\rXYZ\r", "There is no nominal account with the code XYZ"},
      {"501\r", "Nominal numbers run from 1 to 500"},
      {"\r\r\r311326\r", "Invalid date - type it as DDMMYY, or leave it blank"},
      {"\r\rZZ\r", "The groups are TI, TP, OI, EX, OR and OP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    p.keys(c.keys);
    p.incoming_block = block;
    const RunOutcome o = p.run([&] { torv02_program(p); });
    // Running out of keys is the wanted end here: a hand-over would mean that the entry had not
    // been asked again.
    ASSERT_TRUE(o.script_exhausted) << picture();
    EXPECT_TRUE(row_has(25, c.message)) << picture();
    EXPECT_TRUE(p.printed.empty());
  }
}

// A small company whose figures the tests sum on their own: January 2026
// with lines before it, one without a date, a payment on an income account
// and expenses whose VAT runs past 10,000.00.
struct Mixed {
  int page_rec;  // 1 bank 1, 2 bank 2, 6 cash 1
  char side;
  std::int32_t date;
  int nominal;
  std::int32_t total, vat;
  const char* details;
};
constexpr Mixed kMixed[] = {
    {1, 'R', 260101, 1, 11500, 1500, "Before"},        // brought forward
    {1, 'R', 0, 1, 2300, 300, "No date"},              // brought forward, noted
    {1, 'R', 260115, 1, 4600, 600, "Sale"},
    {1, 'P', 260120, 1, 1150, 150, "Refund"},          // taken off the sales
    {6, 'R', 251231, 143, 500, 0, "Old grant"},        // brought forward only
    {2, 'P', 260112, 211, 6000000, 1000000, "New oven"},
    {2, 'P', 260128, 230, 12000, 2000, "Van service"},
    {2, 'P', 260201, 230, 5000, 0, "Later"},           // after the dates
};
constexpr std::int32_t kFrom = 260110, kTo = 260131;

// The test's own sums of kMixed for one nominal account, signed as the
// running balance takes them (payments off).
struct MixedSums {
  std::int64_t brought_forward = 0, gross = 0, vat = 0;   // b/fwd; the lines within the dates
  std::int64_t all_total = 0, all_vat = 0;                // every line, unsigned as NOMINAL adds
  std::int64_t undated_gross = 0, undated_vat = 0;
};
MixedSums mixed_sums(int nominal) {
  MixedSums m;
  for (const Mixed& l : kMixed) {
    if (l.nominal != nominal) continue;
    const int sign = l.side == 'P' ? -1 : 1;
    m.all_total += l.total;
    m.all_vat += l.vat;
    if (l.date == 0) {
      m.undated_gross += sign * l.total;
      m.undated_vat += sign * l.vat;
    }
    if (l.date < kFrom) {  // one century: the stored numbers order as dates
      m.brought_forward += sign * l.total;
    } else if (l.date <= kTo) {
      m.gross += sign * l.total;
      m.vat += sign * l.vat;
    }
  }
  return m;
}
std::string pounds(std::int64_t pence) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  char b[32];
  std::snprintf(b, sizeof b, "%s%lld.%02lld", pence < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return b;
}

class HistoryMixed : public History {
 protected:
  void SetUp() override {
    History::SetUp();
    with_books([&](Kit& k, SharedState& s) {
      int n = 0;
      for (const Mixed& l : kMixed) {
        char tran[6];
        std::snprintf(tran, sizeof tran, "%05d", ++n);
        save(k, s, l.page_rec, l.side, line(tran, l.date, l.details, l.nominal, l.total, l.vat));
      }
    });
  }
};

TEST_F(HistoryMixed, EveryFigureAgreesWithTheTestsOwnSumsAndWideVatGoesOnALineOfItsOwn) {
  ASSERT_TRUE(report("1\r500\r\r100126\r310126\rP").handed_over) << picture();
  const auto lines = printed_lines();
  ASSERT_GE(lines.size(), 6u) << p.printed;
  const std::vector<std::string> body(lines.begin() + 6, lines.end());

  const MixedSums srs = mixed_sums(1), oi = mixed_sums(143), rep = mixed_sums(211),
                  mot = mixed_sums(230);
  // A figure alone on its line, ending in the VAT column.
  auto vat_only = [](std::int64_t v) { return at({vat_at(pounds(v))}); };
  const std::vector<std::string> expected = {
      at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      // The line without a date counts in the balance brought forward, and says so.
      brought_forward("10.01.26", pounds(srs.brought_forward)),
      amounts("  of which 1 line has no date", pounds(srs.undated_gross), pounds(srs.undated_vat)),
      at({{1, "15.01.26"}, {10, "B1"}, {16, "1"}, {18, "00003"}, {24, "Sale"}, gross_at("46.00"),
          vat_at("6.00"), balance_at(pounds(srs.brought_forward + 4600)), {80, "R"}}),
      at({{1, "20.01.26"}, {10, "B1"}, {16, "1"}, {18, "00004"}, {24, "Refund"}, gross_at("11.50"),
          vat_at("1.50"), balance_at(pounds(srs.brought_forward + srs.gross)), {80, "P"}}),
      kRule,
      // Receipts less payments, as the balance runs.
      amounts("TOTAL 1 SRS", pounds(srs.gross), pounds(srs.vat), pounds(srs.brought_forward + srs.gross)),
      amounts("Lines of all dates", pounds(srs.all_total), pounds(srs.all_vat)),
      amounts("Nominal file totals", pounds(srs.all_total), pounds(srs.all_vat)),
      "",
      // No line in the dates: listed with its balance brought forward.
      at({{1, "143"}, {5, "OI"}, {10, "OTHER INCOME"}, {37, "(OI)"}}),
      std::string(40, '-'),
      brought_forward("10.01.26", pounds(oi.brought_forward)),
      "No lines posted in these dates",
      kRule,
      amounts("TOTAL 143 OI", "0.00", "0.00", pounds(oi.brought_forward)),
      amounts("Lines of all dates", pounds(oi.all_total), pounds(oi.all_vat)),
      amounts("Nominal file totals", pounds(oi.all_total), pounds(oi.all_vat)),
      "",
      // An 8-character VAT would touch the gross: it has a line of its own.
      at({{1, "211"}, {5, "REP"}, {10, "REPAIRS & RENEWALS"}, {37, "(EX)"}}),
      std::string(40, '-'),
      brought_forward("10.01.26", "0.00"),
      at({{1, "12.01.26"}, {10, "B2"}, {16, "1"}, {18, "00006"}, {24, "New oven"},
          gross_at("60000.00"), balance_at(pounds(rep.gross)), {80, "P"}}),
      vat_only(1000000),
      kRule,
      amounts("TOTAL 211 REP", pounds(rep.gross), "", pounds(rep.gross)),
      vat_only(rep.vat),
      at({{1, "Lines of all dates"}, gross_at(pounds(rep.all_total))}),
      vat_only(rep.all_vat),
      at({{1, "Nominal file totals"}, gross_at(pounds(rep.all_total))}),
      vat_only(rep.all_vat),
      "",
      at({{1, "230"}, {5, "MOT"}, {10, "MOTOR EXPENSES"}, {37, "(EX)"}}),
      std::string(40, '-'),
      brought_forward("10.01.26", "0.00"),
      at({{1, "28.01.26"}, {10, "B2"}, {16, "1"}, {18, "00007"}, {24, "Van service"},
          gross_at("120.00"), vat_at("20.00"), balance_at(pounds(mot.gross)), {80, "P"}}),
      kRule,
      amounts("TOTAL 230 MOT", pounds(mot.gross), pounds(mot.vat), pounds(mot.gross)),
      amounts("Lines of all dates", pounds(mot.all_total), pounds(mot.all_vat)),
      amounts("Nominal file totals", pounds(mot.all_total), pounds(mot.all_vat)),
      "",
      kDoubleRule,
      kNetHeading,
      // A group's VAT net of -10,000.00 or below: on its own line, not <TOO BIG.
      at({{1, "GROUP EX"}, gross_at(pounds(rep.gross + mot.gross))}),
      vat_only(rep.vat + mot.vat),
      amounts("GROUP OI", "0.00", "0.00"),
      amounts("GROUP TI", pounds(srs.gross), pounds(srs.vat)),
      at({{1, "ALL GROUPS"}, gross_at(pounds(rep.gross + mot.gross + srs.gross))}),
      vat_only(rep.vat + mot.vat + srs.vat),
      kDoubleRule,
  };
  EXPECT_EQ(body, expected) << p.printed;
  EXPECT_EQ(p.printed.find("TOO BIG"), std::string::npos);
}

TEST_F(HistoryMixed, WithOnlyAnEndDateTheLinesWithoutADateAreStillBroughtForward) {
  ASSERT_TRUE(report("1\r1\r\r\r310126\rP").handed_over) << picture();
  const auto lines = printed_lines();
  ASSERT_GE(lines.size(), 12u) << p.printed;
  const MixedSums srs = mixed_sums(1);
  const std::vector<std::string> expected = {
      at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}}),
      std::string(40, '-'),
      brought_forward_at("Balance brought forward", pounds(srs.undated_gross)),
      amounts("  of which 1 line has no date", pounds(srs.undated_gross), pounds(srs.undated_vat)),
      at({{1, "01.01.26"}, {10, "B1"}, {16, "1"}, {18, "00001"}, {24, "Before"}, gross_at("115.00"),
          vat_at("15.00"), balance_at(pounds(srs.undated_gross + 11500)), {80, "R"}}),
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 11), expected) << p.printed;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      amounts("TOTAL 1 SRS", pounds(srs.brought_forward - srs.undated_gross + srs.gross),
                              pounds(15 * 100 + srs.vat), pounds(srs.brought_forward + srs.gross))),
            lines.end())
      << p.printed;
}

TEST_F(HistoryMixed, TheCsvHoldsEveryRowAndItsBalancesAddUp) {
  std::string text;
  const auto rows = csv_report("1\r500\r\r100126\r310126\rP", text);
  const MixedSums srs = mixed_sums(1), oi = mixed_sums(143);
  const std::string bf = "Balance brought forward at 10.01.26";
  const std::vector<std::vector<std::string>> first = {
      {"1", "SRS", "STANDARD RATE SALES", "2026-01-10", "", "", "", bf, "", "", "", "", "",
       pounds(srs.brought_forward)},
      {"1", "SRS", "", "", "", "", "", "of which 1 line has no date", "", pounds(srs.undated_gross),
       pounds(srs.undated_vat), pounds(srs.undated_gross - srs.undated_vat), "", ""},
      {"1", "SRS", "STANDARD RATE SALES", "2026-01-15", "B1", "1", "00003", "Sale", "", "46.00",
       "6.00", "40.00", "R", pounds(srs.brought_forward + 4600)},
      {"1", "SRS", "STANDARD RATE SALES", "2026-01-20", "B1", "1", "00004", "Refund", "", "11.50",
       "1.50", "10.00", "P", pounds(srs.brought_forward + srs.gross)},
      {"1", "SRS", "", "", "", "", "", "TOTAL", "", pounds(srs.gross), pounds(srs.vat),
       pounds(srs.gross - srs.vat), "", pounds(srs.brought_forward + srs.gross)},
      {"1", "SRS", "", "", "", "", "", "Lines of all dates", "", pounds(srs.all_total),
       pounds(srs.all_vat), pounds(srs.all_total - srs.all_vat), "", ""},
      {"1", "SRS", "", "", "", "", "", "Nominal file totals", "", pounds(srs.all_total),
       pounds(srs.all_vat), pounds(srs.all_total - srs.all_vat), "", ""},
      {"143", "OI", "OTHER INCOME", "2026-01-10", "", "", "", bf, "", "", "", "", "",
       pounds(oi.brought_forward)},
      {"143", "OI", "", "", "", "", "", "TOTAL", "", "0.00", "0.00", "0.00", "", pounds(oi.brought_forward)},
  };
  ASSERT_GE(rows.size(), 1 + first.size()) << text;
  EXPECT_EQ(std::vector<std::vector<std::string>>(rows.begin() + 1, rows.begin() + 1 + first.size()), first)
      << text;
  // On its own: each account's balance brought forward plus its lines'
  // gross (payments off) is its TOTAL's balance, and the TOTAL rows' gross
  // add up to the ALL GROUPS row.
  std::map<std::string, std::int64_t> running;
  std::int64_t totals = 0;
  auto pence = [](const std::string& t) { return std::llround(std::stod(t) * 100); };
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_EQ(r.size(), 14u) << i;
    if (r[7].rfind("Balance brought forward", 0) == 0) running[r[0]] = pence(r[13]);
    if (!r[12].empty()) running[r[0]] += (r[12] == "P" ? -1 : 1) * pence(r[9]);
    if (r[7] == "TOTAL") {
      EXPECT_EQ(pence(r[13]), running[r[0]]) << r[0];
      totals += pence(r[9]);
    }
  }
  EXPECT_EQ(rows.back()[7], "ALL GROUPS");
  EXPECT_EQ(pence(rows.back()[9]), totals);
}

TEST_F(History, APageBreakInsideAnAccountRepeatsItsHeadingContinued) {
  // 100 sales of 1.00: page 1 holds the heading and 55 of them.
  with_books([&](Kit& k, SharedState& s) {
    for (int i = 1; i <= 100; ++i) save(k, s, 1, 'R', line("00001", 260101, "Sale", 1, 100, 0));
    save(k, s, 6, 'R', line("00002", 260102, "Grant", 143, 500, 0));
  });
  ASSERT_TRUE(report("1\r143\r\r\r\rP").handed_over) << picture();
  const auto sheets = testing::printed_sheets(p.printed);
  ASSERT_GE(sheets.size(), 2u) << p.printed;
  std::vector<std::vector<std::string>> pages;
  for (const auto& sheet : sheets) pages.push_back(testing::printed_lines(sheet + "\f"));
  const std::string srs = at({{3, "1"}, {5, "SRS"}, {10, "STANDARD RATE SALES"}, {37, "(TI)"}});
  ASSERT_GE(pages[1].size(), 9u);
  EXPECT_EQ(pages[1][6], srs + "  (continued)") << p.printed;
  EXPECT_EQ(pages[1][7], std::string(40, '-'));
  EXPECT_EQ(pages[1][8], posted("01.01.26", "B1", "00001", "Sale", "", "1.00", "0.00", "56.00", "R"));
  // Only a page that starts inside an account repeats a heading.
  int continued = 0;
  for (const auto& page : pages)
    for (const auto& l : page) continued += l.find("(continued)") != std::string::npos;
  EXPECT_EQ(continued, 1) << p.printed;
  const auto& second = pages[1];
  EXPECT_NE(std::find(second.begin(), second.end(), amounts("TOTAL 1 SRS", "100.00", "0.00", "100.00")),
            second.end())
      << p.printed;
}

// As plain numbers 131 is less than 991201, so a simple comparison would find no date inside this
// range.
TEST(HistoryDates, ARangeOverTheCenturyFollowsTheCalendarNotTheStoredNumbers) {
  history::Selection sel;
  sel.date_from = 991201;  // 1 December 1999
  sel.date_to = 131;       // 31 January 2000
  // Both limits count as inside, and the days next to them, 30 November 1999 and 1 February 2000,
  // as outside. Leading zeros are left off because C++ would read 000110 as octal, which is 72.
  const struct {
    std::int32_t date;
    bool within;
  } cases[] = {{991215, true}, {110, true}, {991201, true}, {131, true},
               {991130, false}, {201, false}, {0, false}};
  for (const auto& c : cases) EXPECT_EQ(history::date_within(sel, c.date), c.within) << c.date;
  EXPECT_TRUE(history::date_within(history::Selection{}, 0));  // no limits: undated lines too
}

TEST_F(History, StartedByHandItHandsOverToTheMenuAtOnce) {
  // The screen as the menu left it. The comparison at the end shows that torv02 draws nothing
  // before it hands over.
  const std::string before = p.dump_text();
  // An empty block stands for a start without the menu.
  p.incoming_block.clear();
  const RunOutcome o = p.run([&] { torv02_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_EQ(p.dump_text(), before);
}

}  // namespace
}  // namespace torv
