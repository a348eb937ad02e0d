// The VAT program on the memory platform: a company made through the main
// menu, torv03 run on the block the menu hands over, the VATRATE file
// checked byte by byte, and the VAT report checked as printed bytes over
// lines written through the page store.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/pages.h"
#include "company/records.h"
#include "console/screen.h"
#include "menu/menu_test_support.h"
#include "services/files.h"
#include "services/printed_test_support.h"
#include "vat/rates.h"
#include "vat/report.h"
#include "vat/vat.h"

namespace torv::vat_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class VatSuite : public menu_testing::MenuSuite {
 protected:
  SharedState from_menu;  // the block the menu hands over with item 2

  void SetUp() override {
    MenuSuite::SetUp();
    p.installed_programs.push_back("torv03");
    create_books();
    p.keys("x\r2\r");  // disclaimer, run date, item 2
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    ASSERT_EQ(o.program, "torv03");
    from_menu = state_of(o);
    ASSERT_EQ(from_menu.selector, "2");
    // Printouts to the printer, without asking the port.
    from_menu.printout_dest = -1;
    from_menu.auto_printer_test = "N";
  }

  RunOutcome vat(const std::string& selector) {
    SharedState s = from_menu;
    s.selector = selector;
    p.incoming_block = pack_shared_state(s);
    return p.run([&] { torv03_program(p); });
  }

  Bytes vatrate_file() const { return testing::read_bytes(books.file("VATRATE.001")); }
  Bytes record(int n) const {
    return testing::record(vatrate_file(), VatRateRecord::kSize, static_cast<std::size_t>(n));
  }
  // Gives every rate bytes 15..31 that only this program's own area may
  // hold, so that a rewrite must carry them.
  void mark_unused_bytes() {
    Bytes f = vatrate_file();
    for (std::size_t r = 0; r < 10; ++r)
      for (std::size_t i = 15; i < 32; ++i) f[r * 32 + i] = static_cast<std::uint8_t>(0x80 + r + i);
    testing::write_bytes(books.file("VATRATE.001"), f);
  }
};

Bytes text_bytes(const std::string& t) { return Bytes(t.begin(), t.end()); }

TEST_F(VatSuite, StartedByHandHandsOverToTheMenuAtOnce) {
  const Bytes before = vatrate_file();
  p.incoming_block.clear();
  const RunOutcome o = p.run([&] { torv03_program(p); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_EQ(p.row_text(25).find("Returning"), std::string::npos);
  EXPECT_EQ(vatrate_file(), before);
}

TEST_F(VatSuite, ListShowsTheTenRatesAsPercentages) {
  ASSERT_TRUE(vat("2").script_exhausted);
  EXPECT_TRUE(row_has(4, "VAT MAINTENANCE")) << picture();
  EXPECT_TRUE(row_has(8, "1   STD   15.00 %  Standard 1")) << picture();
  EXPECT_TRUE(row_has(9, "2   ZER    0.00 %  Zero     2"));
  EXPECT_TRUE(row_has(17, "10   O/S    0.00 %  O/Scope")) << picture();
}

TEST_F(VatSuite, AmendingARateWritesTheRecordAndKeepsItsOtherBytes) {
  mark_unused_bytes();
  const Bytes before = vatrate_file();
  p.keys("3\r");              // rate 3, amend
  p.keys("red\r");            // code label, upper-cased
  p.keys("5.25\r");           // rate
  p.keys("Reduced\r");        // description
  p.keys("Y");                // the warning: change it
  p.keys("\x1b");             // leave
  const RunOutcome o = vat("2");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));

  Bytes want = text_bytes("RED");
  want.insert(want.end(), {0x0D, 0x02});  // 525
  const Bytes d = text_bytes("Reduced   ");
  want.insert(want.end(), d.begin(), d.end());
  const Bytes old = testing::record(before, 32, 3);
  want.insert(want.end(), old.begin() + 15, old.end());
  EXPECT_EQ(record(3), want);
  // No other rate moved.
  Bytes after = vatrate_file();
  ASSERT_EQ(after.size(), 320u);
  std::copy(before.begin() + 64, before.begin() + 96, after.begin() + 64);
  EXPECT_EQ(after, before);
}

TEST_F(VatSuite, RefusalsAndAnsweringNoWriteNothing) {
  struct Case {
    const char* what;
    std::string keys;       // after choosing rate 3 and Enter
    std::string message;    // on the message line afterwards ("" none)
  };
  const Case cases[] = {
      {"a code another rate has", "STD\r", "THAT CODE IS ALREADY USED BY VAT RATE 1"},
      {"a blank code", std::string("\x7f") + "\r", "A VAT CODE MUST BE GIVEN"},
      {"no to the warning", "\r7.5\r\rN", "Enter the rate as a percentage"},
      {"escape abandons", "\r7.5\r\x1b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = vatrate_file();
    p.keys("3\r").keys(c.keys);
    ASSERT_TRUE(vat("2").script_exhausted) << picture();
    if (!c.message.empty()) {
      EXPECT_TRUE(row_has(25, c.message)) << picture();
    }
    EXPECT_EQ(vatrate_file(), before);
  }
}

TEST_F(VatSuite, ARateKeepsACodeItSharesButChangesNoRateWithoutTheWarning) {
  // Rates 1 and 5 of a new company are both STD; 5 may keep it.
  p.keys("5\r\r\rStd Goods\r");  // code and rate as they are: written at once
  p.keys("\x1b");
  ASSERT_TRUE(vat("2").handed_over) << picture();
  const VatRateRecord r = VatRateRecord::unpack(record(5).data());
  EXPECT_EQ(r.code, "STD");
  EXPECT_EQ(r.rate, 1500);
  EXPECT_EQ(r.description, "Std Goods ");
}

// ---- rules ----

TEST(VatRules, RateTextsAreReadAsHundredthsOfAPercentWithinRange) {
  struct Case {
    const char* typed;
    bool ok;
    std::int16_t rate;
  };
  const Case cases[] = {{"15.00", true, 1500}, {"0.", true, 0},     {"99.99", true, 9999},
                        {"7.5", true, 750},    {" 05.25", true, 525}, {"-1.00", false, 0},
                        {"100.00", false, 0},  {"1.234", false, 0}, {"", false, 0},
                        {"1x", false, 0}};
  for (const Case& c : cases) {
    std::int16_t rate = -7;
    EXPECT_EQ(vat::rate_from_text(c.typed, rate), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(rate, c.rate) << c.typed;
    }
  }
  EXPECT_EQ(vat::rate_text(1500), "15.00");
  EXPECT_EQ(vat::rate_text(5), "0.05");
}

TEST(VatRules, DateRangesFollowTheCalendarAcrossTheCentury) {
  const vat::DateRange all;
  EXPECT_TRUE(all.contains(0));
  EXPECT_TRUE(all.contains(991231));
  const vat::DateRange crossing{991201, 100131};  // 1 Dec 1999 to 31 Jan 2010
  EXPECT_TRUE(crossing.contains(991201));
  EXPECT_TRUE(crossing.contains(101));     // 1 Jan 2000
  EXPECT_TRUE(crossing.contains(100131));
  EXPECT_FALSE(crossing.contains(991130));
  EXPECT_FALSE(crossing.contains(100201));
  EXPECT_FALSE(crossing.contains(0));      // no date is outside any limit
  const vat::DateRange from_only{260401, 0};
  EXPECT_TRUE(from_only.contains(491231));
  EXPECT_FALSE(from_only.contains(991231));
}

// ---- the VAT report ----

// A company with lines on both sides of several accounts: plain and
// analysed, on a second page, on an unpresented-items page, and one dated
// after the period asked for.
class VatReport : public VatSuite {
 protected:
  void SetUp() override {
    VatSuite::SetUp();
    if (HasFatalFailure()) return;
    seed([&](Kit& k, SharedState& s) {
      add(k, s, 1, 'R', line(260415, "Sales", 11500, 1500, 1));
      add(k, s, 6, 'R', line(260520, "Zero rated sales", 5000, 0, 2));
      add(k, s, 1, 'R', line(260701, "Sales in July", 23000, 3000, 1));
      int rec = 0, page_no = 0, new_rec = 0;
      ASSERT_EQ(find_last_page(k, s, 1, rec, page_no), 0);
      ASSERT_EQ(new_page_block(k, s, rec, new_rec), 0);
      add(k, s, new_rec, 'P', line(260610, "Stationery", 2300, 300, 5));
      AnalysisBlock parts{};
      parts[0] = line(0, "Paper", 1150, 150, 1);
      parts[1] = line(0, "Books", 2000, 0, 2);
      parts[2] = line(0, "Stamps", 500, 0, 9);
      TranRecord analysed = line(260430, "Mixed supplier", 3650, 150, -1);
      analysed.nominal = -1;
      add(k, s, 2, 'P', analysed, &parts);
      add(k, s, -1, 'P', line(260515, "Old cheque", 4600, 600, 1));
    });
  }

  // Runs `write` with the company's control, PAGE and TRAN files open, then
  // carries the counters it advanced into the block torv03 is given.
  void seed(const std::function<void(Kit&, SharedState&)>& write) {
    SharedState& s = from_menu;
    p.run([&] {
      Kit k(p);
      SCR00(k);
      s.control_file = static_cast<std::int16_t>(
          FIL25(k, s.control_drive + kControlStem + s.extension_text, ControlRecord::kSize));
      ASSERT_EQ(open_page_files(k, s), 0);
      write(k, s);
      close_all_files(k);
    });
    ControlRecord c = ControlRecord::unpack(s.control_record.data());
    c.next_free_page = s.next_free_page;
    c.next_free_tran = s.next_free_tran;
    s.control_record = c.pack();
    s.control_file = s.tran_file = s.page_file = 0;
  }

  static TranRecord line(std::int32_t date, const char* details, std::int32_t total,
                         std::int32_t vat, int code) {
    TranRecord t;
    t.date = date;
    t.details = details;
    t.total = total;
    t.vat = vat;
    t.vat_code = static_cast<std::int16_t>(code);
    t.nominal = 1;
    return t;
  }

  void add(Kit& k, SharedState& s, int page_rec, char side, TranRecord t,
           const AnalysisBlock* parts = nullptr) {
    PageSide ps;
    ASSERT_EQ(load_side(k, s, page_rec, side, ps), 0);
    ASSERT_EQ(save_line(k, s, ps, ps.count + 1, false, TranRecord{}, t, parts), 0);
  }

  // The printed lines of every sheet (line and page ends checked, then removed).
  std::vector<std::string> printed_lines() const { return testing::printed_lines(p.printed); }
  bool printed_has(const std::string& line) const {
    for (const std::string& l : printed_lines())
      if (l == line) return true;
    return false;
  }
};

// Texts placed at 1-based columns; a pair with a negative column is placed
// to end at that column. Trailing blanks go, as the printer receives it.
std::string at(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string line;
  for (const auto& [col, text] : parts) {
    const int start = col > 0 ? col : -col - static_cast<int>(text.size()) + 1;
    const std::size_t c = static_cast<std::size_t>(start - 1);
    if (line.size() < c + text.size()) line.resize(c + text.size(), ' ');
    line.replace(c, text.size(), text);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A summary row: the left part, then gross, VAT and net ending in columns
// 49, 64 and 79.
std::string row(const std::string& left, const char* gross, const char* vat, const char* net) {
  return at({{1, left}, {-49, gross}, {-64, vat}, {-79, net}});
}

TEST_F(VatReport, TotalsPerRateForAPeriodAndTheNetVatPayable) {
  p.keys("010426\r300626\r\r");  // from, to, no list of lines
  const RunOutcome o = vat("5");
  ASSERT_TRUE(o.handed_over) << picture();
  EXPECT_EQ(o.program, "torvalen");
  EXPECT_TRUE(row_has(25, "Returning To Main Menu - Please Wait"));

  const std::vector<std::string> lines = printed_lines();
  ASSERT_GE(lines.size(), 8u) << p.printed;
  EXPECT_EQ(lines[0], std::string(34, ' ') + "Acme Trading");
  EXPECT_EQ(lines[1], "20.12.26" + std::string(64, ' ') + "Page 001");
  EXPECT_EQ(lines[2], std::string(35, ' ') + "VAT REPORT");
  EXPECT_EQ(lines[3], std::string(24, ' ') + "LINES DATED 01.04.26 TO 30.06.26");

  const std::vector<std::string> want = {
      "OUTPUTS (RECEIPTS)",
      "",
      row("  1  STD  15.00%   Standard 1", "115.00", "15.00", "100.00"),
      row("  2  ZER   0.00%   Zero     2", "50.00", "0.00", "50.00"),
      row("  3  SP3   0.00%   Spare    3", "0.00", "0.00", "0.00"),
  };
  const std::vector<std::string> inputs = {
      "INPUTS (PAYMENTS)",
      "",
      // The analysed line counts by each analysis record's own code.
      row("  1  STD  15.00%   Standard 1", "11.50", "1.50", "10.00"),
      row("  2  ZER   0.00%   Zero     2", "20.00", "0.00", "20.00"),
      row("  3  SP3   0.00%   Spare    3", "0.00", "0.00", "0.00"),
      row("  4  SP4   0.00%   Spare    4", "0.00", "0.00", "0.00"),
      row("  5  STD  15.00%   Standard 5", "23.00", "3.00", "20.00"),
      row("  6  ZER   0.00%   Zero     6", "0.00", "0.00", "0.00"),
      row("  7  SP7   0.00%   Spare    7", "0.00", "0.00", "0.00"),
      row("  8  SP8   0.00%   Spare    8", "0.00", "0.00", "0.00"),
      row("  9  EXM   0.00%   Exempt", "5.00", "0.00", "5.00"),
      row(" 10  O/S   0.00%   O/Scope", "0.00", "0.00", "0.00"),
      at({{36, std::string(44, '-')}}),
      row("TOTAL INPUTS", "59.50", "4.50", "55.00"),
  };
  auto follows = [&](const std::vector<std::string>& block) {
    for (std::size_t i = 0; i + block.size() <= lines.size(); ++i)
      if (std::equal(block.begin(), block.end(), lines.begin() + static_cast<std::ptrdiff_t>(i)))
        return true;
    return false;
  };
  EXPECT_TRUE(follows(want)) << p.printed;
  EXPECT_TRUE(follows(inputs)) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "165.00", "15.00", "150.00"))) << p.printed;
  const std::vector<std::string> end = {
      std::string(80, '='),
      at({{1, "VAT ON OUTPUTS (RECEIPTS)"}, {-79, "15.00"}}),
      at({{1, "VAT ON INPUTS (PAYMENTS)"}, {-79, "4.50"}}),
      at({{1, "NET VAT PAYABLE"}, {-79, "10.50"}}),
      std::string(80, '='),
  };
  EXPECT_TRUE(follows(end)) << p.printed;
  EXPECT_EQ(lines.back(), std::string(80, '=')) << p.printed;
}

TEST_F(VatReport, AllDatesWithTheListOfLinesTaken) {
  p.keys("\r\rY");
  ASSERT_TRUE(vat("5").handed_over) << picture();
  const std::vector<std::string> lines = printed_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[3], std::string(36, ' ') + "ALL DATES");
  auto item = [](const char* date, char side, const char* acc, const char* page,
                 const char* details, const char* gross, const char* vat, const char* code,
                 const char* no) {
    return at({{1, date}, {10, std::string(1, side)}, {12, acc}, {-18, page}, {20, details},
               {-53, gross}, {-67, vat}, {69, code}, {-74, no}});
  };
  const std::vector<std::string> listed = {
      item("15.04.26", 'R', "B1", "1", "Sales", "115.00", "15.00", "STD", "1"),
      item("01.07.26", 'R', "B1", "1", "Sales in July", "230.00", "30.00", "STD", "1"),
      item("10.06.26", 'P', "B1", "2", "Stationery", "23.00", "3.00", "STD", "5"),
      item("30.04.26", 'P', "B2", "1", "Paper", "11.50", "1.50", "STD", "1"),
      item("30.04.26", 'P', "B2", "1", "Books", "20.00", "0.00", "ZER", "2"),
      item("30.04.26", 'P', "B2", "1", "Stamps", "5.00", "0.00", "EXM", "9"),
      item("20.05.26", 'R', "C1", "1", "Zero rated sales", "50.00", "0.00", "ZER", "2"),
  };
  std::vector<std::string> found;
  for (const std::string& l : lines)
    if (l.size() > 10 && l[2] == '.' && l[5] == '.' && l[8] == ' ' && l[9] != ' ') found.push_back(l);
  // The unpresented item is not part of the report.
  EXPECT_EQ(found, listed) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "395.00", "45.00", "350.00"))) << p.printed;
  EXPECT_TRUE(printed_has(at({{1, "NET VAT PAYABLE"}, {-79, "40.50"}}))) << p.printed;
}

TEST_F(VatReport, ALineWithoutAValidCodeStillCountsInTheTotals) {
  seed([&](Kit& k, SharedState& s) { add(k, s, 7, 'R', line(260501, "Damaged", 1000, 100, 0)); });
  p.keys("010426\r300626\r\r");
  ASSERT_TRUE(vat("5").handed_over) << picture();
  EXPECT_TRUE(printed_has(row("    ---  NO VALID VAT CODE", "10.00", "1.00", "9.00"))) << p.printed;
  EXPECT_TRUE(printed_has(row("TOTAL OUTPUTS", "175.00", "16.00", "159.00"))) << p.printed;
  EXPECT_TRUE(printed_has(at({{1, "NET VAT PAYABLE"}, {-79, "11.50"}}))) << p.printed;
}

TEST_F(VatReport, RefusedDatesAreAskedAgain) {
  p.keys("310426\r");  // April has 30 days
  ASSERT_TRUE(vat("5").script_exhausted);
  EXPECT_TRUE(row_has(25, "PLEASE ENTER A VALID DATE AS DDMMYY")) << picture();
  p.keys("010626\r010526\r");
  ASSERT_TRUE(vat("5").script_exhausted);
  EXPECT_TRUE(row_has(25, "THE TO DATE IS BEFORE THE FROM DATE")) << picture();
  EXPECT_TRUE(p.printed.empty());
}

}  // namespace
}  // namespace torv::vat_testing
